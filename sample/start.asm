; Start-up: set up the software stack (FSR1 the stack pointer, FSR2 the
; frame pointer, both at the linker's stack section), copy the initial
; values of every initialised data section from program memory into data
; memory, call main, then stay in a loop at `__done`.
;
; The linker's table at _cinit: a 2-byte entry count, then per section
; three 4-byte fields, least significant byte first: where the image lies in
; program memory, where the data go in data memory, and how many bytes.
        PROCESSOR Q8X4171
        EXTERN  main, _stack, _cinit
        EXTERN  STATUS, TABLAT, TBLPTRL, TBLPTRH, TBLPTRU, FSR0L, FSR0H, POSTINC0
        GLOBAL  __done

RSTVEC  CODE    0x0000
        GOTO    start

STARTUP UDATA
cinit_left   RES  2             ; table entries still to copy
cinit_cursor RES  3             ; the next entry in the table
cinit_length RES  2             ; bytes of the current section still to copy

        CODE
start:
        LFSR    1, _stack
        LFSR    2, _stack

        MOVLW   UPPER _cinit
        MOVWF   TBLPTRU, 0
        MOVLW   HIGH _cinit
        MOVWF   TBLPTRH, 0
        MOVLW   LOW _cinit
        MOVWF   TBLPTRL, 0
        BANKSEL cinit_left
        TBLRD   *+
        MOVFF   TABLAT, cinit_left
        TBLRD   *+
        MOVFF   TABLAT, cinit_left+1

next_entry:
        MOVF    cinit_left, 0, 1
        IORWF   cinit_left+1, 0, 1
        BZ      copied
        ; Image start: three bytes kept, the fourth is always 0.
        TBLRD   *+
        MOVFF   TABLAT, cinit_cursor
        TBLRD   *+
        MOVFF   TABLAT, cinit_cursor+1
        TBLRD   *+
        MOVFF   TABLAT, cinit_cursor+2
        TBLRD   *+
        ; Data start: a 12-bit data address.
        TBLRD   *+
        MOVFF   TABLAT, FSR0L
        TBLRD   *+
        MOVFF   TABLAT, FSR0H
        TBLRD   *+
        TBLRD   *+
        ; Size: no section exceeds the data memory.
        TBLRD   *+
        MOVFF   TABLAT, cinit_length
        TBLRD   *+
        MOVFF   TABLAT, cinit_length+1
        TBLRD   *+
        TBLRD   *+
        ; Swap the table cursor with the image start.
        MOVF    TBLPTRL, 0, 0
        XORWF   cinit_cursor, 0, 1
        XORWF   cinit_cursor, 1, 1
        XORWF   TBLPTRL, 1, 0
        MOVF    TBLPTRH, 0, 0
        XORWF   cinit_cursor+1, 0, 1
        XORWF   cinit_cursor+1, 1, 1
        XORWF   TBLPTRH, 1, 0
        MOVF    TBLPTRU, 0, 0
        XORWF   cinit_cursor+2, 0, 1
        XORWF   cinit_cursor+2, 1, 1
        XORWF   TBLPTRU, 1, 0
copy_byte:
        MOVF    cinit_length, 0, 1
        IORWF   cinit_length+1, 0, 1
        BZ      entry_done
        TBLRD   *+
        MOVFF   TABLAT, POSTINC0
        DECF    cinit_length, 1, 1
        BTFSS   STATUS, 0, 0    ; a borrow leaves the carry clear
        DECF    cinit_length+1, 1, 1
        BRA     copy_byte
entry_done:
        MOVFF   cinit_cursor, TBLPTRL
        MOVFF   cinit_cursor+1, TBLPTRH
        MOVFF   cinit_cursor+2, TBLPTRU
        DECF    cinit_left, 1, 1
        BTFSS   STATUS, 0, 0
        DECF    cinit_left+1, 1, 1
        BRA     next_entry

copied:
        CALL    main
__done:
        BRA     __done
        END
