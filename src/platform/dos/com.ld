/* tarvel.com: code, data and stack in the one segment DOS loads the
   program into, behind the 256-byte PSP. */
OUTPUT_FORMAT(binary)
ENTRY(_start)
SECTIONS
{
	. = 0x100;
	.text : { *(.startup) *(.text .text.*) }
	.rodata : { *(.rodata .rodata.*) }
	.data : { *(.data .data.*) }
	.bss (NOLOAD) : {
		__bss_start = .;
		*(.bss .bss.*) *(COMMON)
		__bss_end = .;
	}
	/DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.init_array*) *(.fini_array*) }
}
