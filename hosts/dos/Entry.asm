; The 32-bit image's own assembly: its header (read by the stub before it relocates the image),
; the protected-mode halves of the switches between the modes (Stub.asm has the real-mode
; halves), and the entry points of the interrupt descriptor table.
;
; Switches: DosCallDown makes the real-mode call described in the shared block and comes back
; at ReturnUp; an interrupt that the stub passes up from real mode arrives at PassUpEntry, which
; calls DosPassUp(index) on the stack where protected mode was left (below whatever is on it)
; and goes back down; DosExitDown goes down for good. Hardware interrupts taken in protected
; mode run DosHardwareInterrupt(line) with the coprocessor's state saved around it. The master
; controller's lines arrive on vectors 08h-0Fh, which the processor also uses for its exceptions:
; the controller's in-service register tells the two apart.
bits 32
%include "Shared.inc"

; Up from the stub: the flat segments, the stack the image left for its call down (eax: the
; shared block), and the image's interrupt table.
%macro ON_IMAGE_STACK 0
    LOAD_SEGMENTS SEL_DATA32
    mov eax, [DosSharedBlock]
    mov esp, [eax + SH_PM_ESP]
    lidt [DosInterruptTable]
%endmacro

STACK_BYTES equ 65536
FPU_STATE_BYTES equ 112              ; FNSAVE's 108, kept a multiple of 16

extern DosMain, DosPassUp, DosHardwareInterrupt, DosCpuException
extern __reloc_start, __reloc_end, __file_end, __image_end, __bss_start, __bss_end
global ImageStart, DosCallDown, DosExitDown, DosSharedBlock, DosInterruptTable, DosLoadInterruptTable
global DosIrqEntries, DosExceptionEntries, DosUnexpectedEntry

section .note.GNU-stack noalloc noexec nowrite progbits

section .image_header progbits alloc noexec nowrite align=4
    db 'QVI1'
    dd ImageStart
    dd ReturnUp
    dd PassUpEntry
    dd __reloc_start
    dd __reloc_end
    dd __file_end
    dd __image_end

section .data
align 4
DosSharedBlock: dd 0                  ; linear address of the stub's shared block
DosInterruptTable:                    ; the IDT's limit and base (filled by DosMain)
    dw 0
    dd 0

section .bss
alignb 16
stack: resb STACK_BYTES
stack_top:

section .text
; esi = the shared block; interrupts are off; the segments are flat. The image relocates itself
; first: until then nothing here may use an absolute address (the immediates below are still the
; link-time offsets, which is what the loop needs).
ImageStart:
    cld
    call .here
.here:
    pop ebp
    sub ebp, .here                    ; the image's base
    mov ecx, __reloc_start
    add ecx, ebp
    mov edx, __reloc_end
    add edx, ebp
.relocate:
    cmp ecx, edx
    jae .relocated
    mov eax, [ecx]
    add [ebp + eax], ebp
    add ecx, 8
    jmp .relocate
.relocated:
    jmp .flush                        ; past anything fetched before it was relocated
.flush:
    mov edi, __bss_start
    mov ecx, __bss_end
    sub ecx, edi
    xor eax, eax
    rep stosb
    mov [DosSharedBlock], esi
    mov esp, stack_top
    fninit
    push esi
    call DosMain
.hang:
    hlt
    jmp .hang

DosLoadInterruptTable:
    lidt [DosInterruptTable]
    ret

; void DosCallDown(): the call in the shared block's registers; comes back with the flags as
; they were.
DosCallDown:
    pushad
    pushfd
    cli
    mov eax, [DosSharedBlock]
    mov word [eax + SH_ACTION], ACTION_CALL
    mov [eax + SH_PM_ESP], esp
    jmp far [eax + SH_DOWN_OFFSET]

ReturnUp:
    ON_IMAGE_STACK
    popfd
    popad
    ret

; [[noreturn]] void DosExitDown(uint8_t code)
DosExitDown:
    cli
    mov ecx, [esp + 4]
    mov eax, [DosSharedBlock]
    mov [eax + SH_EXIT_CODE], cl
    mov word [eax + SH_ACTION], ACTION_EXIT
    jmp far [eax + SH_DOWN_OFFSET]

; From the stub: ebx = the interrupted SS, ecx = its SP, edx = the index, edi = the stub
; stack's top to put back.
PassUpEntry:
    ON_IMAGE_STACK
    push ebx
    push ecx
    push edi
    push dword [eax + SH_PM_ESP]      ; a call down in the handler moves it
    mov ebp, esp
    and esp, -16
    sub esp, FPU_STATE_BYTES
    fnsave [esp]
    cld
    push edx
    call DosPassUp
    add esp, 4
    frstor [esp]
    mov esp, ebp
    mov eax, [DosSharedBlock]
    pop dword [eax + SH_PM_ESP]
    pop edx
    pop ecx
    pop ebx
    mov word [eax + SH_ACTION], ACTION_RETURN
    jmp far [eax + SH_DOWN_OFFSET]

; ---- Interrupt descriptor table entries ---------------------------------------------------------
%macro IRQ_ENTRY 1
irq_entry_%1:
    pushad
%if %1 < 8
    mov al, 0x0B                      ; read the in-service register
    out 0x20, al
    in al, 0x20
    mov ah, al
    mov al, 0x0A                      ; and back to the request register
    out 0x20, al
    test ah, 1 << %1
    jz .exception
%endif
    push dword %1
    jmp irq_common
%if %1 < 8
.exception:
    popad
    push dword 8 + %1
    jmp exception_common
%endif
%endmacro

%assign n 0
%rep LINES
IRQ_ENTRY n
%assign n n + 1
%endrep

; [esp] = the line, then the registers, then the interrupt's frame.
irq_common:
    mov ebp, esp
    and esp, -16
    sub esp, FPU_STATE_BYTES
    fnsave [esp]
    cld
    push dword [ebp]
    call DosHardwareInterrupt
    add esp, 4
    frstor [esp]
    mov esp, ebp
    add esp, 4
    popad
    iretd

%macro EXCEPTION_ENTRY 1
exception_entry_%1:
    push dword %1
    jmp exception_common
%endmacro

%assign n 0
%rep 32
EXCEPTION_ENTRY n
%assign n n + 1
%endrep

; [esp] = the vector, then (for some vectors) the error code, then EIP.
exception_common:
    mov eax, [esp]
    lea edx, [esp + 4]
    and esp, -16
    push edx
    push eax
    call DosCpuException
.hang:
    hlt
    jmp .hang

DosUnexpectedEntry:
    iretd

section .data
align 4
DosIrqEntries:
%assign n 0
%rep LINES
    dd irq_entry_ %+ n
%assign n n + 1
%endrep
DosExceptionEntries:
%assign n 0
%rep 32
    dd exception_entry_ %+ n
%assign n n + 1
%endrep
