# Two translations: the first one's table has no "FileVersion", the second one's has it.
tova_version_resource(${TOVA_PROGRAM_TARGET}
  FILE_VERSION 3.4.5.6
  PRODUCT_VERSION 3.4.0.0
  TRANSLATIONS 0407/04E4 0409/04B0
  STRINGS
    "0407/04E4:ProductName=Tova Erstes"
    "0409/04B0:ProductName=Tova Second"
    "0409/04B0:FileVersion=3.4.5.6")
