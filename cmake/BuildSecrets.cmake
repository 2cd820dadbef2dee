# Every built-in key or pass phrase of the system is a cache variable here, defaulting to the
# value the system has always used, and reaches the code only through the generated header
# VelmoraBuildSecrets.h. None of them is ever logged or printed.
set(VELMORA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

# ---- Encrypted archives (tables.dat, scpt.dat) and the cipher of their entries ----
# The pass phrase from which the key of every encrypted archive entry is derived. An archive can
# only be read with the pass phrase it was written with.
set(VELMORA_ARCHIVE_PASSPHRASE "QUMBAR_M3TQ7RKD2XWPL9ZC4HNB8VGF6JYS1EUA5TQLXR3DW" CACHE STRING
    "Pass phrase of the encrypted data archives (48 printable ASCII characters)")
# The four mixing keys of the key derivation (64 bits each, 16 hexadecimal digits). They are part
# of the archive format: every archive the project ships was written with them, so these values
# were chosen once and must never change.
set(VELMORA_ARCHIVE_MIXER1 "C7E73FAAA1954EA3" CACHE STRING "Archive key mixer 1 (16 hex digits)")
set(VELMORA_ARCHIVE_MIXER2 "0F68716C80548106" CACHE STRING "Archive key mixer 2 (16 hex digits)")
set(VELMORA_ARCHIVE_MIXER3 "D7F01E05C61486E6" CACHE STRING "Archive key mixer 3 (16 hex digits)")
set(VELMORA_ARCHIVE_MIXER4 "6253B138B53358A7" CACHE STRING "Archive key mixer 4 (16 hex digits)")
# The fixed 64-bit key of the text cipher class Des (16 hexadecimal digits).
set(VELMORA_DES_TEXT_KEY "09912AA70620A464" CACHE STRING "Key of the Des text cipher (16 hex digits)")
# Values are checked for their form only; they are never echoed.
if(NOT VELMORA_ARCHIVE_PASSPHRASE MATCHES [=[^[] !#-[^-~]+$]=])
  message(FATAL_ERROR "VELMORA_ARCHIVE_PASSPHRASE must be printable ASCII without double quotes or backslashes")
endif()
foreach(v VELMORA_ARCHIVE_MIXER1 VELMORA_ARCHIVE_MIXER2 VELMORA_ARCHIVE_MIXER3
          VELMORA_ARCHIVE_MIXER4 VELMORA_DES_TEXT_KEY)
  if(NOT ${v} MATCHES "^[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$")
    message(FATAL_ERROR "${v} must be exactly 16 hexadecimal digits")
  endif()
endforeach()
# ---- end of the encrypted archives ----

# ---- Hardware identity ----
# The key under which the hardware identity is enciphered: 210 decimal digits, of which the cipher
# uses the first 56. Every identity the system has ever reported depends on it, so this value was
# chosen once and must never change.
set(VELMORA_HW_IDENTITY_KEY
    "036280217972610123251787975784399561005536939056562794881196556336448953935861311871764013747237475548128126743649802468188495657966942820646502770028421268921766064955123414075705216847801082934416559005295611"
    CACHE STRING "Key of the hardware identity (210 decimal digits)")
string(REPEAT "[0-9]" 210 hw_identity_key_form)
if(NOT VELMORA_HW_IDENTITY_KEY MATCHES "^${hw_identity_key_form}$")
  message(FATAL_ERROR "VELMORA_HW_IDENTITY_KEY must be exactly 210 decimal digits")
endif()
# ---- end of the hardware identity ----

configure_file(${CMAKE_SOURCE_DIR}/cmake/VelmoraBuildSecrets.h.in
               ${VELMORA_GENERATED_DIR}/VelmoraBuildSecrets.h @ONLY)
