; The DOS program's 16-bit side: an MZ executable whose load module is this stub followed by the
; 32-bit image (IMAGE, a flat binary linked at 0 with its relocations behind its data).
;
; At start it checks the processor (a 386 with a coprocessor, in real mode: a processor that a
; memory manager already runs in virtual-8086 mode is refused), takes memory (the rest of the
; conventional block DOS gave it, and extended memory through XMS or, without XMS, what the BIOS
; reports), enables the A20 line and checks it, saves the interrupt-controller masks, hooks the
; real-mode vectors of the sixteen hardware lines, builds the descriptor table and switches to
; protected mode, where it moves the image to the start of the extended memory and jumps to it
; (the image relocates itself there). The image's old place in conventional memory becomes the
; program image's area (PlaceStatic) and the start of the free conventional memory. A refusal is one line
; on the console and a non-zero exit code, before anything is changed.
;
; Afterwards it is the real-mode half of every switch between the modes (see Entry.asm for the
; other half): a real-mode call with registers and flags, an interrupt that arrives in real mode
; passed up to its protected-mode handler (the lines' hooks, and the callbacks of
; RealModeCallback), and the return to DOS, which puts back the vectors, the masks, A20 and the
; memory before ending with the program's exit code.
;
; Exit codes of the refusals: 1 the processor or its mode, 2 memory.

%include "Shared.inc"

%ifndef IMAGE
%error "assemble with -DIMAGE=path/to/image.bin"
%endif

RM_STACK_BYTES equ 4096
MIN_EXTENDED_KB equ 4096    ; the heap and the program's pool together, beside the image
NESTED_RM_MARGIN equ 512    ; real-mode stack kept for a call that a pass-up interrupted

; ---- The MZ header: the whole file after it is the load module, loaded at the PSP + 16 bytes ----
section header start=0 vstart=0
    db 'MZ'
    dw FILE_BYTES % 512          ; bytes in the last page
    dw (FILE_BYTES + 511) / 512  ; pages
    dw 0                         ; no relocations
    dw 2                         ; header paragraphs
    dw 0x0100                    ; at least 4 KB beyond the load module; the stub checks the rest
    dw 0xFFFF                    ; and as much as there is
    dw 0                         ; SS, from the load module's start
    dw rm_stack_top              ; SP
    dw 0                         ; checksum
    dw start                     ; IP
    dw 0                         ; CS
    dw 0x1C                      ; relocation table (empty)
    dw 0                         ; overlay
    times 32 - ($ - $$) db 0

FILE_BYTES equ 32 + (body_end - body_start)

section body follows=header vstart=0
body_start:

; ---- Start (CS = our segment, DS = ES = the PSP) --------------------------------------------------
    cpu 8086
start:
    mov ax, cs
    mov ds, ax
    mov [psp_segment], es
    mov [stub_segment], ax
    ; An 8086 keeps FLAGS bits 12-15 set, a 286 in real mode keeps them clear.
    pushf
    pop ax
    mov cx, ax
    and ax, 0x0FFF
    push ax
    popf
    pushf
    pop ax
    and ax, 0xF000
    cmp ax, 0xF000
    je .no386
    mov ax, cx
    or ax, 0x7000
    push ax
    popf
    pushf
    pop ax
    push cx
    popf
    test ax, 0x7000
    jnz .is386
.no386:
    mov dx, msg_no386
    mov al, 1
    jmp refuse
    cpu 386
.is386:
    smsw ax
    test al, 1
    jz .real_mode
    mov dx, msg_v86
    mov al, 1
    jmp refuse
.real_mode:
    fninit
    mov word [scratch], 0x5A5A
    fnstsw [scratch]
    cmp byte [scratch], 0
    je .has_fpu
    mov dx, msg_no_fpu
    mov al, 1
    jmp refuse
.has_fpu:
    ; The image: its header, and how much memory it takes with its zeroed storage.
    xor ebx, ebx
    mov bx, cs
    shl ebx, 4
    mov [shared + SH_STUB_LINEAR], ebx
    add ebx, image_start
    mov [image_source], ebx
    mov ax, cs
    add ax, (image_start - body_start) / 16
    mov es, ax
    cmp dword [es:IH_MAGIC], 'QVI1'
    je .magic_ok
    mov dx, msg_damaged
    mov al, 1
    jmp refuse
.magic_ok:
    mov eax, [es:IH_FILE_END]
    add eax, 3
    shr eax, 2
    mov [image_dwords], eax
    mov eax, [es:IH_MEMORY_END]
    add eax, 4095
    and eax, ~4095
    mov [image_bytes], eax
    ; Conventional memory: once the image has moved up, its place holds the program image's
    ; area for PlaceStatic, then the free pool up to the end of our block.
    mov [shared + SH_STATIC], ebx
    add ebx, STATIC_BYTES
    mov [shared + SH_LOW_NEXT], ebx
    mov es, [psp_segment]
    xor ecx, ecx
    mov cx, [es:2]                   ; the paragraph just past our block
    shl ecx, 4
    mov [shared + SH_LOW_TOP], ecx
    cmp ebx, ecx
    jbe .conventional_ok
    mov dx, msg_low_memory
    mov al, 2
    jmp refuse
.conventional_ok:
    call take_extended
    jc refuse
    call enable_a20
    jc refuse_after_xms
    mov ax, cs
    add ax, (image_start - body_start) / 16
    mov es, ax
    mov ebx, [image_linear]
    mov eax, [es:IH_START]
    add eax, ebx
    mov [image_start32], eax
    mov eax, [es:IH_RETURN]
    add eax, ebx
    mov [image_return32], eax
    mov eax, [es:IH_PASS_UP]
    add eax, ebx
    mov [image_pass_up32], eax

    ; What the image is told.
    mov ax, [stub_segment]
    mov [shared + SH_STUB_SEGMENT], ax
    mov ax, [psp_segment]
    mov [shared + SH_PSP_SEGMENT], ax
    mov dword [shared + SH_DOWN_OFFSET], down16
    mov word [shared + SH_DOWN_SELECTOR], SEL_CODE16
    mov word [shared + SH_RM_SP], rm_stack_top
    mov ax, [stub_segment]
    mov [down16.to_real + 3], ax     ; the far jump's segment
    ; The descriptor table: the 16-bit code segment sits at our segment.
    mov eax, [shared + SH_STUB_LINEAR]
    mov [gdt + SEL_CODE16 + 2], ax
    shr eax, 16
    mov [gdt + SEL_CODE16 + 4], al
    mov [gdt + SEL_CODE16 + 7], ah
    mov eax, [shared + SH_STUB_LINEAR]
    add eax, gdt
    mov [gdtr + 2], eax

    cli
    in al, 0x21
    mov [shared + SH_MASTER_MASK], al
    in al, 0xA1
    mov [shared + SH_SLAVE_MASK], al
    ; Hook the lines' real-mode vectors (08h-0Fh, 70h-77h).
    xor ax, ax
    mov es, ax
    xor si, si
.hook:
    mov bx, si
    call line_vector                ; bx = vector * 4
    mov eax, [es:bx]
    mov di, si
    shl di, 2
    mov [shared + SH_ORIGINAL + di], eax
    mov di, si
    add di, di
    mov ax, [hook_table + di]
    mov [shared + SH_HOOKS + di], ax
    mov [es:bx], ax
    mov ax, cs
    mov [es:bx + 2], ax
    inc si
    cmp si, LINES
    jb .hook
    xor di, di
.callbacks:
    mov ax, [callback_table + di]
    mov [shared + SH_CALLBACKS + di], ax
    add di, 2
    cmp di, CALLBACKS * 2
    jb .callbacks

    ; Up through the copier, which moves the image to extended memory and starts it.
    mov edx, [shared + SH_STUB_LINEAR]
    add edx, shared
    mov esi, [image_source]
    mov edi, [image_linear]
    mov ecx, [image_dwords]
    mov ebx, [image_start32]
    mov ebp, [shared + SH_STUB_LINEAR]
    add ebp, copier32
    jmp go_up

; bx = line (0-15) -> bx = the line's real-mode vector times 4
line_vector:
    cmp bx, 8
    jb .master
    add bx, 0x70 - 8
    shl bx, 2
    ret
.master:
    add bx, 8
    shl bx, 2
    ret

; eax = linear address below 1 MB -> fs:di
point_fs:
    push eax
    mov di, ax
    and di, 15
    shr eax, 4
    mov fs, ax
    pop eax
    ret

; ---- Extended memory: XMS's largest block, else what INT 15h/88h reports above the HMA --------
take_extended:
    mov ax, 0x4300
    int 0x2F
    cmp al, 0x80
    jne .bios
    mov ax, 0x4310
    int 0x2F
    mov [xms_entry], bx
    mov [xms_entry + 2], es
    mov byte [have_xms], 1
    mov ah, 0x08
    call far [xms_entry]            ; ax = largest free block in KB
    cmp ax, MIN_EXTENDED_KB
    jb .too_little
    mov [extended_kb], ax
    mov dx, ax
    mov ah, 0x09
    call far [xms_entry]
    cmp ax, 1
    jne .too_little
    mov [xms_handle], dx
    mov byte [xms_allocated], 1
    mov ah, 0x0C
    call far [xms_entry]            ; dx:bx = linear address
    cmp ax, 1
    jne .lock_failed
    mov byte [xms_locked], 1
    shl edx, 16
    mov dx, bx
    jmp .split
.lock_failed:
.too_little_freeing:
    call free_xms
.too_little:
    mov dx, msg_extended
    mov al, 2
    stc
    ret
.bios:
    mov ah, 0x88
    clc
    int 0x15
    jc .too_little
    sub ax, 64                      ; the HMA stays DOS's
    jb .too_little
    cmp ax, MIN_EXTENDED_KB
    jb .too_little
    mov [extended_kb], ax
    mov edx, 0x110000
.split:
    ; edx = base: the image first, then the heap takes half of the rest and the program's pool
    ; the other half.
    movzx eax, word [extended_kb]
    shl eax, 10
    mov ecx, edx
    add ecx, eax
    mov [shared + SH_MEMORY_TOP], ecx
    mov [shared + SH_HIGH_TOP], ecx
    mov [image_linear], edx
    add edx, [image_bytes]
    sub eax, [image_bytes]
    jbe .too_little_freeing
    cmp eax, MIN_EXTENDED_KB * 1024
    jb .too_little_freeing
    mov [shared + SH_ARENA_NEXT], edx
    shr eax, 1
    and eax, ~4095
    add edx, eax
    mov [shared + SH_ARENA_TOP], edx
    mov [shared + SH_HIGH_NEXT], edx
    clc
    ret

free_xms:
    cmp byte [xms_locked], 0
    je .unlocked
    mov dx, [xms_handle]
    mov ah, 0x0D
    call far [xms_entry]
    mov byte [xms_locked], 0
.unlocked:
    cmp byte [xms_allocated], 0
    je .done
    mov dx, [xms_handle]
    mov ah, 0x0A
    call far [xms_entry]
    mov byte [xms_allocated], 0
.done:
    ret

; ---- A20 --------------------------------------------------------------------------------------
; CF clear when A20 is on: a byte written at FFFF:0510 does not show at 0000:0500.
a20_is_on:
    push ds
    push es
    push ax
    xor ax, ax
    mov ds, ax
    dec ax
    mov es, ax
    mov al, [ds:0x500]
    mov ah, [es:0x510]
    push ax
    mov byte [ds:0x500], 0x00
    mov byte [es:0x510], 0xFF
    cmp byte [ds:0x500], 0xFF
    pop ax
    mov [es:0x510], ah
    mov [ds:0x500], al
    pop ax
    pop es
    pop ds
    je .off
    clc
    ret
.off:
    stc
    ret

enable_a20:
    call a20_is_on
    setnc byte [a20_was_on]
    cmp byte [have_xms], 0
    je .ports
    mov ah, 0x05                    ; local enable, undone at exit by a local disable
    call far [xms_entry]
    mov byte [a20_by_xms], 1
    jmp .check
.ports:
    jnc .check                      ; already on: leave it as it is
    in al, 0x92                     ; the fast gate
    or al, 2
    and al, 0xFE
    out 0x92, al
    mov byte [a20_by_port], 1
    call a20_is_on
    jnc .check
    call kbc_wait                   ; the keyboard controller's output port
    mov al, 0xD1
    out 0x64, al
    call kbc_wait
    mov al, 0xDF
    out 0x60, al
    call kbc_wait
.check:
    mov cx, 1000
.again:
    call a20_is_on
    jnc .on
    loop .again
    call restore_a20
    mov dx, msg_a20
    mov al, 1
    stc
    ret
.on:
    clc
    ret

kbc_wait:
    mov cx, 0xFFFF
.busy:
    in al, 0x64
    test al, 2
    loopnz .busy
    ret

restore_a20:
    cmp byte [a20_by_xms], 0
    je .ports
    mov ah, 0x06
    call far [xms_entry]
    mov byte [a20_by_xms], 0
    ret
.ports:
    cmp byte [a20_by_port], 0
    je .done
    cmp byte [a20_was_on], 0
    jne .done
    in al, 0x92
    and al, 0xFC
    out 0x92, al
    mov byte [a20_by_port], 0
.done:
    ret

; ---- Refusals: dx = the message, al = the exit code ------------------------------------------
refuse_after_xms:
    ; dx, al as left by the failed step
    push ax
    push dx
    call free_xms
    pop dx
    pop ax
refuse:
    push ax
    push cs
    pop ds
    mov ah, 0x09
    int 0x21
    pop ax
    mov ah, 0x4C
    int 0x21

; ---- Up: real mode to the image's 32-bit code at ebp (other registers pass through) -----------
go_up:
    cli
    mov [cs:up_pointer], ebp
    lgdt [cs:gdtr]
    mov eax, cr0
    or al, 1
    mov cr0, eax
    jmp far dword [cs:up_pointer]

; ---- Down: entered at SEL_CODE16:down16 from protected mode with interrupts off ---------------
down16:
    LOAD_SEGMENTS SEL_DATA16
    mov eax, cr0
    and al, 0xFE
    mov cr0, eax
.to_real:
    jmp 0:.real                     ; the segment is ours, set at start
.real:
    mov ax, cs
    mov ds, ax
    mov es, ax
    xor ax, ax
    mov fs, ax
    mov gs, ax
    lidt [rm_idtr]
    mov ax, [shared + SH_ACTION]
    cmp ax, ACTION_CALL
    je do_call
    cmp ax, ACTION_RETURN
    je do_return
    jmp do_exit

; A call through the vector entry SH_R_TARGET, as INT would make it, with the registers of
; SH_R_*; back up to the image's return point.
do_call:
    mov ax, cs
    mov ss, ax
    mov sp, [shared + SH_RM_SP]
    mov eax, [shared + SH_R_TARGET]
    mov [call_pointer], eax
    cmp byte [shared + SH_STI], 0
    je .closed
    sti
.closed:
    push word [shared + SH_R_DS]
    mov ax, [shared + SH_R_AX]
    mov bx, [shared + SH_R_BX]
    mov cx, [shared + SH_R_CX]
    mov dx, [shared + SH_R_DX]
    mov si, [shared + SH_R_SI]
    mov di, [shared + SH_R_DI]
    mov es, [shared + SH_R_ES]
    pop ds
    pushf
    cli
    call far [cs:call_pointer]
    pushf
    cli
    mov [cs:shared + SH_R_AX], ax
    mov [cs:shared + SH_R_BX], bx
    mov [cs:shared + SH_R_CX], cx
    mov [cs:shared + SH_R_DX], dx
    mov [cs:shared + SH_R_SI], si
    mov [cs:shared + SH_R_DI], di
    mov [cs:shared + SH_R_DS], ds
    mov [cs:shared + SH_R_ES], es
    pop word [cs:shared + SH_R_FLAGS]
    mov ebp, [cs:image_return32]
    jmp go_up

; Back to the code a pass-up interrupted: ebx = its SS, ecx = its SP, edx = the stub stack's top.
do_return:
    mov [shared + SH_RM_SP], dx
    mov ss, bx
    mov sp, cx
    pop gs
    pop fs
    pop es
    pop ds
    popad
    add sp, 2                       ; the pass-up's index
    iret

; The line's hook: passes the interrupt up when the image has a handler of its own on the line,
; else goes on to the vector that was there before.
%assign n 0
%rep LINES
hook_ %+ n:
    cmp byte [cs:shared + SH_PASS_UP + n], 0
    jne .up
    jmp far [cs:shared + SH_ORIGINAL + 4 * n]
.up:
    push word n
    jmp pass_up
%assign n n + 1
%endrep

%assign n 0
%rep CALLBACKS
callback_ %+ n:
    push word LINES + n
    jmp pass_up
%assign n n + 1
%endrep

; Stack: the index, then the interrupt's frame. Everything is saved on the interrupted stack; the
; stub's own stack keeps room for what the interrupted code had on it.
pass_up:
    pushad
    push ds
    push es
    push fs
    push gs
    mov bp, sp
    movzx edx, word [ss:bp + 8 + 32]
    mov ax, ss
    cmp ax, [cs:stub_segment]
    jne .elsewhere
    mov si, sp
    sub si, 16
    jmp .nested
.elsewhere:
    mov si, [cs:shared + SH_RM_SP]
    sub si, NESTED_RM_MARGIN
.nested:
    movzx edi, word [cs:shared + SH_RM_SP]
    mov [cs:shared + SH_RM_SP], si
    movzx ebx, ax
    movzx ecx, sp
    mov ebp, [cs:image_pass_up32]
    jmp go_up

; Back to DOS: the vectors, the masks, A20 and the memory as they were, then the exit code.
do_exit:
    mov ax, cs
    mov ss, ax
    mov sp, rm_stack_top
    cli
    xor ax, ax
    mov es, ax
    xor si, si
.unhook:
    mov bx, si
    call line_vector
    mov di, si
    shl di, 2
    mov eax, [shared + SH_ORIGINAL + di]
    mov [es:bx], eax
    inc si
    cmp si, LINES
    jb .unhook
    mov al, [shared + SH_MASTER_MASK]
    out 0x21, al
    mov al, [shared + SH_SLAVE_MASK]
    out 0xA1, al
    sti
    call restore_a20
    call free_xms
    mov al, [shared + SH_EXIT_CODE]
    mov ah, 0x4C
    int 0x21

; The image's move to extended memory, in protected mode: esi = from, edi = to, ecx = dwords,
; ebx = the image's start, edx = the shared block (handed to the image in esi).
    bits 32
copier32:
    LOAD_SEGMENTS SEL_DATA32
    cld
    rep movsd
    mov esi, edx
    jmp ebx
    bits 16

; ---- Data ---------------------------------------------------------------------------------------
align 2
hook_table:
%assign n 0
%rep LINES
    dw hook_ %+ n
%assign n n + 1
%endrep
callback_table:
%assign n 0
%rep CALLBACKS
    dw callback_ %+ n
%assign n n + 1
%endrep

align 8
gdt:
    dq 0
    dq 0x00CF9A000000FFFF           ; SEL_CODE32: flat, 4 GB, 32-bit
    dq 0x00CF92000000FFFF           ; SEL_DATA32
    dq 0x00009A000000FFFF           ; SEL_CODE16: 64 KB at our segment (base set at start)
    dq 0x000092000000FFFF           ; SEL_DATA16: 64 KB, for the way back to real mode
gdt_end:
gdtr:
    dw gdt_end - gdt - 1
    dd 0
rm_idtr:
    dw 0x3FF
    dd 0

align 4
up_pointer:     dd 0
                dw SEL_CODE32
call_pointer:   dd 0
image_linear:   dd 0                ; where the image runs, in extended memory
image_source:   dd 0                ; where DOS loaded it
image_dwords:   dd 0
image_bytes:    dd 0
image_start32:  dd 0
image_return32: dd 0
image_pass_up32: dd 0
xms_entry:      dd 0
psp_segment:    dw 0
stub_segment:   dw 0
xms_handle:     dw 0
extended_kb:    dw 0
scratch:        dw 0
have_xms:       db 0
xms_allocated:  db 0
xms_locked:     db 0
a20_was_on:     db 0
a20_by_xms:     db 0
a20_by_port:    db 0

msg_no386:      db "quorvint: needs a 386 or later processor", 13, 10, "$"
msg_no_fpu:     db "quorvint: needs a maths coprocessor (a 387 or a processor with one)", 13, 10, "$"
msg_v86:        db "quorvint: the processor runs in virtual-8086 mode (a memory manager such as "
                db "an expanded-memory driver is loaded); start without it", 13, 10, "$"
msg_low_memory: db "quorvint: not enough conventional memory", 13, 10, "$"
msg_extended:   db "quorvint: not enough memory (needs 4096 KB of extended memory beside the program)", 13, 10, "$"
msg_a20:        db "quorvint: cannot enable the A20 line", 13, 10, "$"
msg_damaged:    db "quorvint: QUORVINT.EXE is damaged", 13, 10, "$"

align 4
shared:
    times SH_SIZE db 0

align 16
rm_stack:
    times RM_STACK_BYTES db 0
rm_stack_top:

align 16
image_start:
    incbin IMAGE
body_end:
