# The libraries of the Windows build: static archives in the prefix scripts/deps-windows
# builds (-DKAVU_WINDOWS_DEPS=<prefix>), found by the same find_package and pkg-config calls as
# on Linux, plus what static linking needs and the shared objects do not: the libraries each
# archive itself uses, and the defines that turn off DLL imports.
if(NOT KAVU_WINDOWS_DEPS OR NOT EXISTS "${KAVU_WINDOWS_DEPS}/.complete")
  message(FATAL_ERROR "Faltam as bibliotecas do Windows: rode scripts/deps-windows e passe o "
                      "prefixo que ele imprime em -DKAVU_WINDOWS_DEPS=<prefixo> (ou use scripts/build-windows).")
endif()

# pkg-config reads the prefix's .pc files only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${KAVU_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# FindZLIB would take MinGW's DLL import library, and kavu.exe would need zlib1.dll.
set(KAVU_MINGW_ROOT /usr/${KAVU_MINGW_TRIPLET})
set(ZLIB_INCLUDE_DIR ${KAVU_MINGW_ROOT}/include CACHE PATH "")
set(ZLIB_LIBRARY_RELEASE ${KAVU_MINGW_ROOT}/lib/libz.a CACHE FILEPATH "")
set(Boost_INCLUDE_DIR ${KAVU_WINDOWS_DEPS}/include CACHE PATH "")
# FindICU knows the static names ("sicuuc") only for MSVC.
set(ICU_UC_LIBRARY_RELEASE ${KAVU_WINDOWS_DEPS}/lib/libsicuuc.a CACHE FILEPATH "")

# Windows 10 and later: Asio and the system calls of src/platform/ take their declarations from it.
add_compile_definitions(U_STATIC_IMPLEMENTATION PCRE2_STATIC _WIN32_WINNT=0x0A00 WINVER=0x0A00)

# Called after the find_package and pkg_check_modules calls: what each static archive needs.
function(kavu_windows_static_links)
  set(lib ${KAVU_WINDOWS_DEPS}/lib)
  # ICU's data, cut to what the code reads, is a library of its own that the common library's
  # loader looks up by name.
  set_property(TARGET ICU::uc APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${lib}/libsicudt.a)
  set_property(TARGET PkgConfig::POPPLER APPEND PROPERTY INTERFACE_LINK_LIBRARIES
    ${lib}/libpoppler.a ${lib}/libfreetype.a ${ZLIB_LIBRARY_RELEASE} ${lib}/libiconv.a gdi32 shell32 advapi32)
endfunction()
