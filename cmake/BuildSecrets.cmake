# Every built-in key or pass phrase of the system is a cache variable here, defaulting to the
# value the system has always used, and reaches the code only through the generated header
# VelmoraBuildSecrets.h. None of them is ever logged or printed.
set(VELMORA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

configure_file(${CMAKE_SOURCE_DIR}/cmake/VelmoraBuildSecrets.h.in
               ${VELMORA_GENERATED_DIR}/VelmoraBuildSecrets.h @ONLY)
