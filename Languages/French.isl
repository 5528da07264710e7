; Pack de langue de Pictavo : français

[Messages]
MS_Processing=Création du fichier PDF…
MS_Opening=Ouverture des images…
MS_Info=Information
MS_Error=Erreur
MS_Success=Le fichier PDF a été créé avec succès.
MS_Ver=Version %1
MS_SelImage=Ajouter des images
MS_SaveAs=Enregistrer sous
MS_Total=Images dans la liste : %1.
MS_Tip1=Cliquez sur « Choisir des images » ou « Ouvrir un dossier » pour ajouter des images.
MS_Tip2=Cliquez sur « Convertir » pour créer un fichier PDF à partir des images de la liste.
MS_Tip4=Veuillez d’abord choisir des images, puis lancer la conversion.
MS_Tip5=Une erreur s’est produite lors de l’enregistrement du fichier.
MS_Tip6=Toutes les images seront retirées de la liste. Voulez-vous continuer ?
MS_Tip7=Les images sélectionnées seront retirées de la liste. Voulez-vous continuer ?
MS_Tip8=Les marges sont trop grandes pour la page. Veuillez les modifier.
MS_Unreadable=Ces images n'ont pas pu être lues ; leur place est restée vide :
MS_NothingReadable=Aucune des images n'a pu être lue. Aucun fichier PDF n'a été créé.
MS_EndedEarly=Ces fichiers d'image sont tronqués ; la partie manquante de chacun est restée blanche :
MS_Custom=Personnalisé
MS_FirstPic=Taille de la première image

[FrmPictavo]
Caption=Pictavo
Label13.Hint=Pictavo – convertir des images en un fichier PDF
LabelDonate.Caption=Faire un don
LabelLanguage.Caption=Langue
BtnSysMinSize.Hint=Réduire
BtnSysClose.Hint=Fermer
BtnOpenFiles.Caption=Choisir des images
BtnOpenFiles.Hint=Ajouter des fichiers image à la liste (Inser)
BtnOpenFolder.Caption=Ouvrir un dossier
BtnOpenFolder.Hint=Ajouter toutes les images d’un dossier
BtnConvert.Caption=Convertir
BtnConvert.Hint=Créer un fichier PDF à partir des images de la liste
BtnHelp.Caption=Aide
BtnHelp.Hint=Ouvrir la page d’aide
LabelImage.Caption=Fichiers image
BtnAscend.Hint=Trier par ordre croissant
BtnDescend.Hint=Trier par ordre décroissant
PM_Prev.Caption=Aperçu
PM_R90.Caption=Faire pivoter de 90° dans le sens horaire
PM_R270.Caption=Faire pivoter de 90° dans le sens antihoraire
PM_SelAll.Caption=Tout sélectionner
PM_SelBack.Caption=Inverser la sélection
PM_SelNone.Caption=Ne rien sélectionner
PM_Paste.Caption=Coller
PM_DelSel.Caption=Retirer de la liste les images sélectionnées
PM_DelAll.Caption=Vider la liste
PM_Pro.Caption=Propriétés
LabelPDF.Caption=Fichier PDF
LabelPaper.Caption=Format :
LabelLandscape.Caption=Paysage
LabelWidth.Caption=Largeur (pt) :
LabelHeight.Caption=Hauteur (pt) :
LabelScale.Caption=Échelle (%) :
LabelMargin.Caption=Marge :
LabelNum.Caption=Numérotation
Labelcompress.Caption=Codage :
LabelQuality.Caption=Qualité :
LabelPos.Caption=Position :
LabelMerge.Caption=Par page :
ComboBoxSize.Items=A0||A1||A2||A3||A4||A5||A6||B5||US Letter||US Legal||US Ledger||US Tabloid||Taille de la première image||Personnalisé
ComboBoxCop.Items=Sans compression||RLE||Fax G4 (noir et blanc)||Fax G3 2D (noir et blanc)||JPEG||LZW||Flate (sans perte)||Données d'origine
ComboBoxPos.Items=Gauche - Haut||Centre - Haut||Droite - Haut||Gauche - Milieu||Centre - Milieu||Droite - Milieu||Gauche - Bas||Centre - Bas||Droite - Bas
ComboBoxMerge.Items=Aucune||1 x 2||1 x 3||1 x 4||2 x 1||2 x 2||2 x 3||2 x 4||3 x 1||3 x 2||3 x 3||3 x 4||4 x 1||4 x 2||4 x 3||4 x 4
ComboBoxMerge.Hint=Lignes x colonnes d’images sur chaque page
SpinEditQuality.Hint=Part des pixels en surplus d’une image qui est conservée
BtnPrev.Caption=Aperçu de la mise en page
LabelTitle.Caption=Titre :
LabelAuthor.Caption=Auteur :
LabelSubject.Caption=Sujet :
Labelkeyword.Caption=Mots-clés :
LabelWait.Caption=Veuillez patienter…

[FrmPreview]
LabelFile.Caption=Nom du fichier
LabelIndex.Caption=Numéro de l’image
LabelSize.Caption=Taille
LabelFile1.Caption=N/D
LabelIndex1.Caption=N/D
LabelSize1.Caption=N/D
BtnOk.Caption=OK
BtnSysClose.Hint=Fermer

[FrmPreviewPDF]
BtnOk.Caption=OK
BtnSysClose.Hint=Fermer
