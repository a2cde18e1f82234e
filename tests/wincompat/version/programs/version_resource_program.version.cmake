# Two translations; the first pair's table lacks "FileVersion", which the second pair's table holds.
# A third table is named by no translation.
tova_version_resource(${TOVA_PROGRAM_TARGET}
  FILE_VERSION 2.1.0.7
  PRODUCT_VERSION 2.1.65535.0
  TRANSLATIONS 0407/04E4 0409/04b0
  STRINGS
    "0407/04E4:ProductName=Tova Prüfung"
    "0407/04E4:Comments="
    "0409/04B0:ProductName=Tova Test"
    "0409/04B0:FileVersion=2.1.0.7"
    "0409/04B0:LegalCopyright=a=b: c"
    "0411/04B0:FileVersion=9.9.9.9")
