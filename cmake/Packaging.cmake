# The Debian package of the program (scripts/package.sh): CPack with the run-time dependencies
# found from the binary by dpkg-shlibdeps.
set(NULBASE_PACKAGE_MAINTAINER "nulbase developers <nulbase@example.org>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nulbase)
set(CPACK_PACKAGE_VENDOR "The nulbase developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "nulbase acquires buffered multi-channel analog input from a TRX-5520 Series
data-acquisition board: a channel list with a gain and input mode per entry, a
chosen rate, external trigger and clock, zero correction and continuous
repetition. It shows each channel's average, RMS and peak-to-peak value beside
an oscilloscope plot, saves a block as a text log, sets the two analog outputs
and writes and reads the digital ports.

Without the vendor's driver it runs on a built-in simulated board, so every
feature works without hardware; with --board comedi it runs on real boards
through Comedi.")
set(CPACK_PACKAGE_CONTACT "${NULBASE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NULBASE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows are laid out for a font with these widths; without it they fall back to DejaVu.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation2)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Independent of the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_LICENSE MIT)
include(CPack)
