# The DOS build's toolchain (scripts/dos configures hosts/dos/ with it): Debian's gcc and g++ for
# 32-bit x86 (gcc-multilib), freestanding, for a 386 with a coprocessor; nasm for the stub and the
# image's assembly. The image is linked by hosts/dos/Image.ld with ld, outside any C library.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_NASM_COMPILER nasm)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(QUORVINT_DOS_FLAGS "-m32 -march=i386 -mtune=i486 -ffreestanding -fno-pic -fno-pie \
-fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables \
-fno-delete-null-pointer-checks -fno-builtin-malloc -D_FORTIFY_SOURCE=0")
set(CMAKE_C_FLAGS_INIT "${QUORVINT_DOS_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${QUORVINT_DOS_FLAGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
