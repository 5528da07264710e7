; Pacote de idioma do Pictavo: português

[Messages]
MS_Processing=A criar o ficheiro PDF…
MS_Opening=A abrir as imagens…
MS_Info=Informação
MS_Error=Erro
MS_Success=O ficheiro PDF foi criado com êxito.
MS_Ver=Versão %1
MS_SelImage=Adicionar imagens
MS_SaveAs=Guardar como
MS_Total=Imagens na lista: %1.
MS_Tip1=Clique em «Escolher imagens» ou «Abrir pasta» para adicionar imagens.
MS_Tip2=Clique em «Converter» para criar um ficheiro PDF com as imagens da lista.
MS_Tip4=Escolha primeiro as imagens e depois converta-as.
MS_Tip5=Ocorreu um erro ao guardar o ficheiro.
MS_Tip6=Todas as imagens serão removidas da lista. Tem a certeza?
MS_Tip7=As imagens selecionadas serão removidas da lista. Tem a certeza?
MS_Tip8=As margens são demasiado grandes para a página. Altere-as, por favor.
MS_Unreadable=Não foi possível ler estas imagens; o seu lugar ficou vazio:
MS_NothingReadable=Nenhuma das imagens pôde ser lida. Não foi criado nenhum ficheiro PDF.
MS_EndedEarly=Estes ficheiros de imagem terminam antes do tempo; a parte em falta de cada um ficou em branco:
MS_Custom=Personalizado
MS_FirstPic=Tamanho da primeira imagem

[FrmPictavo]
Caption=Pictavo
Label13.Hint=Pictavo – converte imagens num ficheiro PDF
LabelDonate.Caption=Fazer um donativo
LabelLanguage.Caption=Idioma
BtnSysMinSize.Hint=Minimizar
BtnSysClose.Hint=Fechar
BtnOpenFiles.Caption=Escolher imagens
BtnOpenFiles.Hint=Adicionar ficheiros de imagem à lista (Insert)
BtnOpenFolder.Caption=Abrir pasta
BtnOpenFolder.Hint=Adicionar todas as imagens de uma pasta
BtnConvert.Caption=Converter
BtnConvert.Hint=Criar um ficheiro PDF com as imagens da lista
BtnHelp.Caption=Ajuda
BtnHelp.Hint=Abrir a página de ajuda
LabelImage.Caption=Ficheiros de imagem
BtnAscend.Hint=Ordem crescente
BtnDescend.Hint=Ordem decrescente
PM_Prev.Caption=Pré-visualizar
PM_R90.Caption=Rodar 90° no sentido horário
PM_R270.Caption=Rodar 90° no sentido anti-horário
PM_SelAll.Caption=Selecionar tudo
PM_SelBack.Caption=Inverter a seleção
PM_SelNone.Caption=Não selecionar nada
PM_Paste.Caption=Colar
PM_DelSel.Caption=Remover da lista as imagens selecionadas
PM_DelAll.Caption=Limpar a lista
PM_Pro.Caption=Propriedades
LabelPDF.Caption=Ficheiro PDF
LabelPaper.Caption=Tamanho:
LabelLandscape.Caption=Horizontal
LabelWidth.Caption=Largura (pt):
LabelHeight.Caption=Altura (pt):
LabelScale.Caption=Escala (%):
LabelMargin.Caption=Margem:
LabelNum.Caption=Numeração
Labelcompress.Caption=Compressão:
LabelQuality.Caption=Qualidade:
LabelPos.Caption=Posição:
LabelMerge.Caption=Por página:
ComboBoxSize.Items=A0||A1||A2||A3||A4||A5||A6||B5||US Letter||US Legal||US Ledger||US Tabloid||Tamanho da primeira imagem||Personalizado
ComboBoxCop.Items=Sem compressão||RLE||Fax G4 (preto e branco)||Fax G3 2D (preto e branco)||JPEG||LZW||Flate (sem perdas)||Dados originais
ComboBoxPos.Items=Esquerda - Cima||Centro - Cima||Direita - Cima||Esquerda - Meio||Centro - Meio||Direita - Meio||Esquerda - Baixo||Centro - Baixo||Direita - Baixo
ComboBoxMerge.Items=Nenhuma||1 x 2||1 x 3||1 x 4||2 x 1||2 x 2||2 x 3||2 x 4||3 x 1||3 x 2||3 x 3||3 x 4||4 x 1||4 x 2||4 x 3||4 x 4
ComboBoxMerge.Hint=Linhas x colunas de imagens em cada página
SpinEditQuality.Hint=Parte dos píxeis excedentes de cada imagem que é mantida
BtnPrev.Caption=Pré-visualizar a paginação
LabelTitle.Caption=Título:
LabelAuthor.Caption=Autor:
LabelSubject.Caption=Assunto:
Labelkeyword.Caption=Chaves:
LabelWait.Caption=Aguarde, por favor…

[FrmPreview]
LabelFile.Caption=Nome do ficheiro
LabelIndex.Caption=Índice da imagem
LabelSize.Caption=Tamanho
LabelFile1.Caption=N/D
LabelIndex1.Caption=N/D
LabelSize1.Caption=N/D
BtnOk.Caption=OK
BtnSysClose.Hint=Fechar

[FrmPreviewPDF]
BtnOk.Caption=OK
BtnSysClose.Hint=Fechar
