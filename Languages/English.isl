; Pictavo language pack: English (the default language)
; Keys of a window section are ComponentName.Property; "||" separates list entries.

[Messages]
MS_Processing=Creating the PDF file...
MS_Opening=Opening images...
MS_Info=Information
MS_Error=Error
MS_Success=The PDF file was created successfully.
MS_Ver=Version %1
MS_SelImage=Add Images
MS_SaveAs=Save As
MS_Total=Images in the list: %1.
MS_Tip1=Click "Add Images" or "Open Folder" to add images.
MS_Tip2=Click "Convert" to make one PDF file of the images in the list.
MS_Tip4=Please add images first, then convert.
MS_Tip5=An error occurred while saving the file.
MS_Tip6=All images will be removed from the list. Are you sure?
MS_Tip7=The selected images will be removed from the list. Are you sure?
MS_Tip8=The margins are too large for the page. Please change them.
MS_Unreadable=These images could not be read; their places were left empty:
MS_NothingReadable=None of the images could be read. No PDF file was created.
MS_EndedEarly=These image files end early; the missing part of each was left white:
MS_Custom=Custom
MS_FirstPic=First image size

[FrmPictavo]
Caption=Pictavo
Label13.Hint=Pictavo - turns images into one PDF file
LabelDonate.Caption=Make a donation
LabelLanguage.Caption=Language
BtnSysMinSize.Hint=Minimize
BtnSysClose.Hint=Close
BtnOpenFiles.Caption=Add Images
BtnOpenFiles.Hint=Add image files to the list (Insert)
BtnOpenFolder.Caption=Open Folder
BtnOpenFolder.Hint=Add all images of a folder
BtnConvert.Caption=Convert
BtnConvert.Hint=Make one PDF file of the images in the list
BtnHelp.Caption=Help
BtnHelp.Hint=Open the help page
LabelImage.Caption=Image Files
BtnAscend.Hint=Sort ascending
BtnDescend.Hint=Sort descending
PM_Prev.Caption=Preview
PM_R90.Caption=Rotate 90° Clockwise
PM_R270.Caption=Rotate 90° Counter-clockwise
PM_SelAll.Caption=Select All
PM_SelBack.Caption=Invert Selection
PM_SelNone.Caption=Select None
PM_Paste.Caption=Paste
PM_DelSel.Caption=Remove Selected Images from the List
PM_DelAll.Caption=Clear the List
PM_Pro.Caption=Properties
LabelPDF.Caption=PDF File
LabelPaper.Caption=Page size:
LabelLandscape.Caption=Landscape
LabelWidth.Caption=Width (pt):
LabelHeight.Caption=Height (pt):
LabelScale.Caption=Scale (%):
LabelMargin.Caption=Margin:
LabelNum.Caption=Numbering
Labelcompress.Caption=Compression:
LabelQuality.Caption=Quality:
LabelPos.Caption=Position:
LabelMerge.Caption=Per page:
ComboBoxSize.Items=A0||A1||A2||A3||A4||A5||A6||B5||US Letter||US Legal||US Ledger||US Tabloid||First image size||Custom
ComboBoxCop.Items=Uncompressed||RLE||G4 Fax (black & white)||G3 Fax 2D (black & white)||JPEG||LZW||Flate (lossless)||Original data
ComboBoxPos.Items=Left - Top||Center - Top||Right - Top||Left - Middle||Center - Middle||Right - Middle||Left - Bottom||Center - Bottom||Right - Bottom
ComboBoxMerge.Items=None||1 x 2||1 x 3||1 x 4||2 x 1||2 x 2||2 x 3||2 x 4||3 x 1||3 x 2||3 x 3||3 x 4||4 x 1||4 x 2||4 x 3||4 x 4
ComboBoxMerge.Hint=Rows x columns of images on each page
SpinEditQuality.Hint=How much of an image's surplus pixels is kept
BtnPrev.Caption=Preview Layout
LabelTitle.Caption=Title:
LabelAuthor.Caption=Author:
LabelSubject.Caption=Subject:
Labelkeyword.Caption=Keywords:
LabelWait.Caption=Please wait...

[FrmPreview]
LabelFile.Caption=File name
LabelIndex.Caption=Image index
LabelSize.Caption=Size
LabelFile1.Caption=N/A
LabelIndex1.Caption=N/A
LabelSize1.Caption=N/A
BtnOk.Caption=OK
BtnSysClose.Hint=Close

[FrmPreviewPDF]
BtnOk.Caption=OK
BtnSysClose.Hint=Close
