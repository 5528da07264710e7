; Pictavo 语言包：简体中文

[Messages]
MS_Processing=正在创建PDF文件……
MS_Opening=正在打开图片……
MS_Info=提示
MS_Error=错误
MS_Success=PDF文件创建成功。
MS_Ver=版本 %1
MS_SelImage=添加图片
MS_SaveAs=另存为
MS_Total=列表中共有 %1 个图片，
MS_Tip1=点击“选择图片”或“打开文件夹”按钮添加图片。
MS_Tip2=点击“开始转换”按钮将列表中的图片制作成PDF文件。
MS_Tip4=请先选择图片文件，然后进行转换。
MS_Tip5=保存文件时发生错误。
MS_Tip6=列表中的图片将被全部删除，确定吗？
MS_Tip7=选择的图片将从列表中删除，确定吗？
MS_Tip8=边距过大，请修改。
MS_Unreadable=以下图片无法读取，其位置留空：
MS_NothingReadable=所有图片都无法读取，未创建PDF文件。
MS_EndedEarly=以下图片文件提前结束，缺失的部分留为白色：
MS_Custom=自定义
MS_FirstPic=第一幅图片尺寸

[FrmPictavo]
Caption=Pictavo
Label13.Hint=Pictavo —— 把图片制作成一个PDF文件
LabelDonate.Caption=捐助我们
LabelLanguage.Caption=语言
BtnSysMinSize.Hint=最小化
BtnSysClose.Hint=关闭
BtnOpenFiles.Caption=选择图片
BtnOpenFiles.Hint=将图片文件添加到列表（Insert键）
BtnOpenFolder.Caption=打开文件夹
BtnOpenFolder.Hint=添加一个文件夹中的全部图片
BtnConvert.Caption=开始转换
BtnConvert.Hint=将列表中的图片制作成一个PDF文件
BtnHelp.Caption=帮 助
BtnHelp.Hint=打开帮助页面
LabelImage.Caption=图片文件
BtnAscend.Hint=升序排序
BtnDescend.Hint=降序排序
PM_Prev.Caption=预览
PM_R90.Caption=顺时针旋转90°
PM_R270.Caption=逆时针旋转90°
PM_SelAll.Caption=全部选择
PM_SelBack.Caption=反向选择
PM_SelNone.Caption=全部不选
PM_Paste.Caption=粘贴
PM_DelSel.Caption=从列表中删除选择的图片
PM_DelAll.Caption=清空列表
PM_Pro.Caption=属性
LabelPDF.Caption=PDF文件
LabelPaper.Caption=纸张大小：
LabelLandscape.Caption=横向
LabelWidth.Caption=宽度（点）：
LabelHeight.Caption=高度（点）：
LabelScale.Caption=缩放（%）：
LabelMargin.Caption=页边距：
LabelNum.Caption=添加页码
Labelcompress.Caption=压缩方式：
LabelQuality.Caption=质量：
LabelPos.Caption=图片位置：
LabelMerge.Caption=每页图片：
ComboBoxSize.Items=A0||A1||A2||A3||A4||A5||A6||B5||US Letter||US Legal||US Ledger||US Tabloid||第一幅图片尺寸||自定义
ComboBoxCop.Items=不压缩||RLE||G4传真（黑白）||G3传真2D（黑白）||JPEG||LZW||Flate（无损）||原始数据
ComboBoxPos.Items=左 - 上||中 - 上||右 - 上||左 - 中||中 - 中||右 - 中||左 - 下||中 - 下||右 - 下
ComboBoxMerge.Items=不合并||1行2列||1行3列||1行4列||2行1列||2行2列||2行3列||2行4列||3行1列||3行2列||3行3列||3行4列||4行1列||4行2列||4行3列||4行4列
ComboBoxMerge.Hint=每页排列图片的行数和列数
SpinEditQuality.Hint=图片多余像素的保留比例
BtnPrev.Caption=效果预览
LabelTitle.Caption=标题：
LabelAuthor.Caption=作者：
LabelSubject.Caption=主题：
Labelkeyword.Caption=关键词：
LabelWait.Caption=请稍候……

[FrmPreview]
LabelFile.Caption=文件名
LabelIndex.Caption=图片序号
LabelSize.Caption=尺寸
LabelFile1.Caption=无
LabelIndex1.Caption=无
LabelSize1.Caption=无
BtnOk.Caption=确定
BtnSysClose.Hint=关闭

[FrmPreviewPDF]
BtnOk.Caption=确定
BtnSysClose.Hint=关闭
