; Pacchetto di lingua di Pictavo: italiano

[Messages]
MS_Processing=Creazione del file PDF…
MS_Opening=Apertura delle immagini…
MS_Info=Informazione
MS_Error=Errore
MS_Success=Il file PDF è stato creato correttamente.
MS_Ver=Versione %1
MS_SelImage=Aggiungi immagini
MS_SaveAs=Salva con nome
MS_Total=Immagini nell’elenco: %1.
MS_Tip1=Fai clic su «Scegli immagini» o «Apri cartella» per aggiungere immagini.
MS_Tip2=Fai clic su «Converti» per creare un file PDF con le immagini dell’elenco.
MS_Tip4=Scegli prima le immagini, poi avvia la conversione.
MS_Tip5=Si è verificato un errore durante il salvataggio del file.
MS_Tip6=Tutte le immagini verranno rimosse dall’elenco. Confermi?
MS_Tip7=Le immagini selezionate verranno rimosse dall’elenco. Confermi?
MS_Tip8=I margini sono troppo grandi per la pagina. Modificali, per favore.
MS_Unreadable=Non è stato possibile leggere queste immagini; il loro posto è rimasto vuoto:
MS_NothingReadable=Nessuna delle immagini è stata letta. Non è stato creato alcun file PDF.
MS_EndedEarly=Questi file di immagine terminano prima del previsto; la parte mancante di ciascuno è rimasta bianca:
MS_Custom=Personalizzato
MS_FirstPic=Dimensioni della prima immagine

[FrmPictavo]
Caption=Pictavo
Label13.Hint=Pictavo – converte immagini in un file PDF
LabelDonate.Caption=Fai una donazione
LabelLanguage.Caption=Lingua
BtnSysMinSize.Hint=Riduci a icona
BtnSysClose.Hint=Chiudi
BtnOpenFiles.Caption=Scegli immagini
BtnOpenFiles.Hint=Aggiungi file immagine all’elenco (Ins)
BtnOpenFolder.Caption=Apri cartella
BtnOpenFolder.Hint=Aggiungi tutte le immagini di una cartella
BtnConvert.Caption=Converti
BtnConvert.Hint=Crea un file PDF con le immagini dell’elenco
BtnHelp.Caption=Guida
BtnHelp.Hint=Apri la pagina della guida
LabelImage.Caption=File immagine
BtnAscend.Hint=Ordine crescente
BtnDescend.Hint=Ordine decrescente
PM_Prev.Caption=Anteprima
PM_R90.Caption=Ruota di 90° in senso orario
PM_R270.Caption=Ruota di 90° in senso antiorario
PM_SelAll.Caption=Seleziona tutto
PM_SelBack.Caption=Inverti selezione
PM_SelNone.Caption=Deseleziona tutto
PM_Paste.Caption=Incolla
PM_DelSel.Caption=Rimuovi dall’elenco le immagini selezionate
PM_DelAll.Caption=Svuota l’elenco
PM_Pro.Caption=Proprietà
LabelPDF.Caption=File PDF
LabelPaper.Caption=Formato:
LabelLandscape.Caption=Orizzontale
LabelWidth.Caption=Largh. (pt):
LabelHeight.Caption=Altezza (pt):
LabelScale.Caption=Scala (%):
LabelMargin.Caption=Margine:
LabelNum.Caption=Numerazione
Labelcompress.Caption=Codifica:
LabelQuality.Caption=Qualità:
LabelPos.Caption=Posizione:
LabelMerge.Caption=Per pagina:
ComboBoxSize.Items=A0||A1||A2||A3||A4||A5||A6||B5||US Letter||US Legal||US Ledger||US Tabloid||Dimensioni della prima immagine||Personalizzato
ComboBoxCop.Items=Non compresso||RLE||Fax G4 (bianco e nero)||Fax G3 2D (bianco e nero)||JPEG||LZW||Flate (senza perdita)||Dati originali
ComboBoxPos.Items=Sinistra - Alto||Centro - Alto||Destra - Alto||Sinistra - Centro||Centro - Centro||Destra - Centro||Sinistra - Basso||Centro - Basso||Destra - Basso
ComboBoxMerge.Items=Nessuna||1 x 2||1 x 3||1 x 4||2 x 1||2 x 2||2 x 3||2 x 4||3 x 1||3 x 2||3 x 3||3 x 4||4 x 1||4 x 2||4 x 3||4 x 4
ComboBoxMerge.Hint=Righe x colonne di immagini in ogni pagina
SpinEditQuality.Hint=Quota dei pixel in eccesso di ogni immagine che viene mantenuta
BtnPrev.Caption=Anteprima impaginazione
LabelTitle.Caption=Titolo:
LabelAuthor.Caption=Autore:
LabelSubject.Caption=Oggetto:
Labelkeyword.Caption=Chiavi:
LabelWait.Caption=Attendere…

[FrmPreview]
LabelFile.Caption=Nome file
LabelIndex.Caption=Indice immagine
LabelSize.Caption=Dimensioni
LabelFile1.Caption=N/D
LabelIndex1.Caption=N/D
LabelSize1.Caption=N/D
BtnOk.Caption=OK
BtnSysClose.Hint=Chiudi

[FrmPreviewPDF]
BtnOk.Caption=OK
BtnSysClose.Hint=Chiudi
