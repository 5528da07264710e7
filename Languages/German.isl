; Pictavo-Sprachpaket: Deutsch

[Messages]
MS_Processing=PDF-Datei wird erstellt …
MS_Opening=Bilder werden geöffnet …
MS_Info=Hinweis
MS_Error=Fehler
MS_Success=Die PDF-Datei wurde erfolgreich erstellt.
MS_Ver=Version %1
MS_SelImage=Bilder hinzufügen
MS_SaveAs=Speichern unter
MS_Total=Bilder in der Liste: %1.
MS_Tip1=Klicken Sie auf „Bilder wählen“ oder „Ordner öffnen“, um Bilder hinzuzufügen.
MS_Tip2=Klicken Sie auf „Umwandeln“, um aus den Bildern der Liste eine PDF-Datei zu erstellen.
MS_Tip4=Bitte wählen Sie zuerst Bilder aus und wandeln Sie dann um.
MS_Tip5=Beim Speichern der Datei ist ein Fehler aufgetreten.
MS_Tip6=Alle Bilder werden aus der Liste entfernt. Sind Sie sicher?
MS_Tip7=Die ausgewählten Bilder werden aus der Liste entfernt. Sind Sie sicher?
MS_Tip8=Die Ränder sind zu groß für die Seite. Bitte ändern Sie sie.
MS_Unreadable=Diese Bilder konnten nicht gelesen werden; ihre Plätze blieben leer:
MS_NothingReadable=Keines der Bilder konnte gelesen werden. Es wurde keine PDF-Datei erstellt.
MS_EndedEarly=Diese Bilddateien enden vorzeitig; der fehlende Teil blieb jeweils weiß:
MS_Custom=Benutzerdefiniert
MS_FirstPic=Größe des ersten Bildes

[FrmPictavo]
Caption=Pictavo
Label13.Hint=Pictavo – Bilder in eine PDF-Datei umwandeln
LabelDonate.Caption=Spenden
LabelLanguage.Caption=Sprache
BtnSysMinSize.Hint=Minimieren
BtnSysClose.Hint=Schließen
BtnOpenFiles.Caption=Bilder wählen
BtnOpenFiles.Hint=Bilddateien zur Liste hinzufügen (Einfg)
BtnOpenFolder.Caption=Ordner öffnen
BtnOpenFolder.Hint=Alle Bilder eines Ordners hinzufügen
BtnConvert.Caption=Umwandeln
BtnConvert.Hint=Aus den Bildern der Liste eine PDF-Datei erstellen
BtnHelp.Caption=Hilfe
BtnHelp.Hint=Hilfeseite öffnen
LabelImage.Caption=Bilddateien
BtnAscend.Hint=Aufsteigend sortieren
BtnDescend.Hint=Absteigend sortieren
PM_Prev.Caption=Vorschau
PM_R90.Caption=90° im Uhrzeigersinn drehen
PM_R270.Caption=90° gegen den Uhrzeigersinn drehen
PM_SelAll.Caption=Alle auswählen
PM_SelBack.Caption=Auswahl umkehren
PM_SelNone.Caption=Auswahl aufheben
PM_Paste.Caption=Einfügen
PM_DelSel.Caption=Ausgewählte Bilder aus der Liste entfernen
PM_DelAll.Caption=Liste leeren
PM_Pro.Caption=Eigenschaften
LabelPDF.Caption=PDF-Datei
LabelPaper.Caption=Seitengröße:
LabelLandscape.Caption=Querformat
LabelWidth.Caption=Breite (pt):
LabelHeight.Caption=Höhe (pt):
LabelScale.Caption=Maßstab (%):
LabelMargin.Caption=Rand:
LabelNum.Caption=Seitenzahlen
Labelcompress.Caption=Kompression:
LabelQuality.Caption=Qualität:
LabelPos.Caption=Position:
LabelMerge.Caption=Pro Seite:
ComboBoxSize.Items=A0||A1||A2||A3||A4||A5||A6||B5||US Letter||US Legal||US Ledger||US Tabloid||Größe des ersten Bildes||Benutzerdefiniert
ComboBoxCop.Items=Unkomprimiert||RLE||G4-Fax (schwarz-weiß)||G3-Fax 2D (schwarz-weiß)||JPEG||LZW||Flate (verlustfrei)||Originaldaten
ComboBoxPos.Items=Links - Oben||Mitte - Oben||Rechts - Oben||Links - Mitte||Mitte - Mitte||Rechts - Mitte||Links - Unten||Mitte - Unten||Rechts - Unten
ComboBoxMerge.Items=Keine||1 x 2||1 x 3||1 x 4||2 x 1||2 x 2||2 x 3||2 x 4||3 x 1||3 x 2||3 x 3||3 x 4||4 x 1||4 x 2||4 x 3||4 x 4
ComboBoxMerge.Hint=Zeilen x Spalten von Bildern auf jeder Seite
SpinEditQuality.Hint=Wie viel der überzähligen Pixel eines Bildes erhalten bleibt
BtnPrev.Caption=Layout-Vorschau
LabelTitle.Caption=Titel:
LabelAuthor.Caption=Autor:
LabelSubject.Caption=Thema:
Labelkeyword.Caption=Stichwörter:
LabelWait.Caption=Bitte warten …

[FrmPreview]
LabelFile.Caption=Dateiname
LabelIndex.Caption=Bildnummer
LabelSize.Caption=Größe
LabelFile1.Caption=k. A.
LabelIndex1.Caption=k. A.
LabelSize1.Caption=k. A.
BtnOk.Caption=OK
BtnSysClose.Hint=Schließen

[FrmPreviewPDF]
BtnOk.Caption=OK
BtnSysClose.Hint=Schließen
