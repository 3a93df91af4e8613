/* The DOS program's 32-bit image: linked at 0 as a position-independent executable of
   non-position-independent code, so that every absolute address has a relocation the stub can
   apply where DOS loaded it. The header comes first; the relocations come after the data, inside
   the file; the zeroed storage comes last, outside it. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(ImageStart)
SECTIONS
{
  . = 0;
  .image_header : { KEEP(*(.image_header)) }
  .text : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) SORT_BY_INIT_PRIORITY(.ctors.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  . = ALIGN(4);
  .rel.dyn : { __reloc_start = .; *(.rel.dyn) *(.rel.*) __reloc_end = .; }
  __file_end = .;
  . = ALIGN(16);
  .bss : { __bss_start = .; *(.bss .bss.* COMMON) . = ALIGN(16); __bss_end = .; }
  __image_end = .;
  /DISCARD/ : {
    *(.eh_frame*) *(.comment) *(.note*) *(.dynamic) *(.dynsym) *(.dynstr) *(.hash)
    *(.gnu.hash) *(.interp) *(.got) *(.got.plt) *(.plt) *(.fini_array*) *(.dtors*)
  }
}
