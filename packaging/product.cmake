# Product facts the packaging step needs. They repeat values of the compiled-in configuration;
# tests/unit/config/packaging_test.cpp fails when the two differ.
set(BRISQUEL_IDENTIFIER "com.varnolux.tindral.desktop")
set(BRISQUEL_PRODUCT_NAME "Brisquel")
set(BRISQUEL_VERSION "1.0.0")
set(BRISQUEL_AUTHORS "Varnolux LLC")
set(BRISQUEL_DESCRIPTION "Quendle - Social Media AI (Varnolux)")
set(BRISQUEL_PACKAGE_NAME "quendle-desktop")
set(BRISQUEL_ICON_FILES
    "icons-tindral/32x32.png"
    "icons-tindral/128x128.png"
    "icons-tindral/128x128@2x.png"
    "icons-tindral/icon.ico")
