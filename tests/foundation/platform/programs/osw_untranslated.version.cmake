# A string table but no translation list.
tova_version_resource(${TOVA_PROGRAM_TARGET}
  FILE_VERSION 1.0.0.0
  PRODUCT_VERSION 1.0.0.0
  STRINGS "0409/04B0:FileVersion=1.0.0.0")
