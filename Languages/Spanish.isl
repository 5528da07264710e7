; Paquete de idioma de Pictavo: español

[Messages]
MS_Processing=Creando el archivo PDF…
MS_Opening=Abriendo las imágenes…
MS_Info=Información
MS_Error=Error
MS_Success=El archivo PDF se ha creado correctamente.
MS_Ver=Versión %1
MS_SelImage=Añadir imágenes
MS_SaveAs=Guardar como
MS_Total=Imágenes en la lista: %1.
MS_Tip1=Haga clic en «Elegir imágenes» o «Abrir carpeta» para añadir imágenes.
MS_Tip2=Haga clic en «Convertir» para crear un archivo PDF con las imágenes de la lista.
MS_Tip4=Primero elija las imágenes y después conviértalas.
MS_Tip5=Se produjo un error al guardar el archivo.
MS_Tip6=Se quitarán todas las imágenes de la lista. ¿Está seguro?
MS_Tip7=Se quitarán de la lista las imágenes seleccionadas. ¿Está seguro?
MS_Tip8=Los márgenes son demasiado grandes para la página. Cámbielos, por favor.
MS_Unreadable=No se pudieron leer estas imágenes; su lugar quedó vacío:
MS_NothingReadable=No se pudo leer ninguna de las imágenes. No se creó ningún archivo PDF.
MS_EndedEarly=Estos archivos de imagen terminan antes de tiempo; la parte que falta de cada uno quedó en blanco:
MS_Custom=Personalizado
MS_FirstPic=Tamaño de la primera imagen

[FrmPictavo]
Caption=Pictavo
Label13.Hint=Pictavo: convierte imágenes en un archivo PDF
LabelDonate.Caption=Hacer un donativo
LabelLanguage.Caption=Idioma
BtnSysMinSize.Hint=Minimizar
BtnSysClose.Hint=Cerrar
BtnOpenFiles.Caption=Elegir imágenes
BtnOpenFiles.Hint=Añadir archivos de imagen a la lista (Insert)
BtnOpenFolder.Caption=Abrir carpeta
BtnOpenFolder.Hint=Añadir todas las imágenes de una carpeta
BtnConvert.Caption=Convertir
BtnConvert.Hint=Crear un archivo PDF con las imágenes de la lista
BtnHelp.Caption=Ayuda
BtnHelp.Hint=Abrir la página de ayuda
LabelImage.Caption=Archivos de imagen
BtnAscend.Hint=Orden ascendente
BtnDescend.Hint=Orden descendente
PM_Prev.Caption=Vista previa
PM_R90.Caption=Girar 90° en sentido horario
PM_R270.Caption=Girar 90° en sentido antihorario
PM_SelAll.Caption=Seleccionar todo
PM_SelBack.Caption=Invertir la selección
PM_SelNone.Caption=No seleccionar nada
PM_Paste.Caption=Pegar
PM_DelSel.Caption=Quitar de la lista las imágenes seleccionadas
PM_DelAll.Caption=Vaciar la lista
PM_Pro.Caption=Propiedades
LabelPDF.Caption=Archivo PDF
LabelPaper.Caption=Tamaño:
LabelLandscape.Caption=Horizontal
LabelWidth.Caption=Ancho (pt):
LabelHeight.Caption=Alto (pt):
LabelScale.Caption=Escala (%):
LabelMargin.Caption=Margen:
LabelNum.Caption=Numeración
Labelcompress.Caption=Compresión:
LabelQuality.Caption=Calidad:
LabelPos.Caption=Posición:
LabelMerge.Caption=Por página:
ComboBoxSize.Items=A0||A1||A2||A3||A4||A5||A6||B5||US Letter||US Legal||US Ledger||US Tabloid||Tamaño de la primera imagen||Personalizado
ComboBoxCop.Items=Sin compresión||RLE||Fax G4 (blanco y negro)||Fax G3 2D (blanco y negro)||JPEG||LZW||Flate (sin pérdida)||Datos originales
ComboBoxPos.Items=Izquierda - Arriba||Centro - Arriba||Derecha - Arriba||Izquierda - Centro||Centro - Centro||Derecha - Centro||Izquierda - Abajo||Centro - Abajo||Derecha - Abajo
ComboBoxMerge.Items=Ninguna||1 x 2||1 x 3||1 x 4||2 x 1||2 x 2||2 x 3||2 x 4||3 x 1||3 x 2||3 x 3||3 x 4||4 x 1||4 x 2||4 x 3||4 x 4
ComboBoxMerge.Hint=Filas x columnas de imágenes en cada página
SpinEditQuality.Hint=Parte de los píxeles sobrantes de cada imagen que se conserva
BtnPrev.Caption=Vista previa del diseño
LabelTitle.Caption=Título:
LabelAuthor.Caption=Autor:
LabelSubject.Caption=Asunto:
Labelkeyword.Caption=Claves:
LabelWait.Caption=Espere, por favor…

[FrmPreview]
LabelFile.Caption=Nombre del archivo
LabelIndex.Caption=Número de imagen
LabelSize.Caption=Tamaño
LabelFile1.Caption=N/D
LabelIndex1.Caption=N/D
LabelSize1.Caption=N/D
BtnOk.Caption=Aceptar
BtnSysClose.Hint=Cerrar

[FrmPreviewPDF]
BtnOk.Caption=Aceptar
BtnSysClose.Hint=Cerrar
