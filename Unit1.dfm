object Form1: TForm1
  Left = 0
  Top = 0
  Caption = #47560#45908#48372#46300' '#53580#49828#53944
  ClientHeight = 540
  ClientWidth = 564
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  OldCreateOrder = False
  OnShow = FormShow
  PixelsPerInch = 96
  TextHeight = 13
  object img_info: TImage
    Left = 0
    Top = 0
    Width = 564
    Height = 540
    Align = alClient
  end
end
