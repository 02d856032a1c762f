; Start-up: clear the data memory, set up the software stack (FSR1 the
; stack pointer, FSR2 the frame pointer, both at the linker's stack
; section), copy the initial values of every initialised data section from
; program memory into data memory, call main, then stay in a loop at
; `__done`.
;
; C expects every static variable without an initial value to start at
; zero, so all of the device's general-purpose data memory, 0x000-0x5FF
; (the access RAM and the six banks that sample.lkr declares), is cleared
; before the initial values are copied over their sections.
;
; The linker places this module's variables where it finds room, perhaps
; across a bank boundary; so they are reached by MOVFF alone, with their
; full addresses, and the counting is done in PRODH:PRODL in the access
; bank. Nothing here depends on the bank that BSR selects.
;
; The linker's table at _cinit: a 2-byte entry count, then per section
; three 4-byte fields, least significant byte first: where the image lies in
; program memory, where the data go in data memory, and how many bytes.
        PROCESSOR Q8X4171
        EXTERN  main, _stack, _cinit
        EXTERN  STATUS, WREG, PRODL, PRODH, TABLAT, TBLPTRL, TBLPTRH, TBLPTRU
        EXTERN  FSR0L, FSR0H, POSTINC0
        GLOBAL  __done

RSTVEC  CODE    0x0000
        GOTO    start

STARTUP UDATA
cinit_left   RES  2             ; table entries still to copy
cinit_cursor RES  3             ; the next entry in the table

        CODE
start:
        LFSR    0, 0x000
        MOVLW   0x06            ; FSR0H once the last byte, 0x5FF, is cleared
clear_byte:
        CLRF    POSTINC0, 0
        CPFSEQ  FSR0H, 0
        BRA     clear_byte

        LFSR    1, _stack
        LFSR    2, _stack

        MOVLW   UPPER _cinit
        MOVWF   TBLPTRU, 0
        MOVLW   HIGH _cinit
        MOVWF   TBLPTRH, 0
        MOVLW   LOW _cinit
        MOVWF   TBLPTRL, 0
        TBLRD   *+
        MOVFF   TABLAT, cinit_left
        TBLRD   *+
        MOVFF   TABLAT, cinit_left+1

next_entry:
        MOVFF   cinit_left, PRODL
        MOVFF   cinit_left+1, PRODH
        MOVF    PRODL, 0, 0
        IORWF   PRODH, 0, 0
        BZ      copied
        DECF    PRODL, 1, 0
        BTFSS   STATUS, 0, 0    ; a borrow leaves the carry clear
        DECF    PRODH, 1, 0
        MOVFF   PRODL, cinit_left
        MOVFF   PRODH, cinit_left+1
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
        ; Size, counted down in PRODH:PRODL: no section exceeds the data
        ; memory.
        TBLRD   *+
        MOVFF   TABLAT, PRODL
        TBLRD   *+
        MOVFF   TABLAT, PRODH
        TBLRD   *+
        TBLRD   *+
        ; Swap the table cursor with the image start, through W.
        MOVFF   TBLPTRL, WREG
        MOVFF   cinit_cursor, TBLPTRL
        MOVFF   WREG, cinit_cursor
        MOVFF   TBLPTRH, WREG
        MOVFF   cinit_cursor+1, TBLPTRH
        MOVFF   WREG, cinit_cursor+1
        MOVFF   TBLPTRU, WREG
        MOVFF   cinit_cursor+2, TBLPTRU
        MOVFF   WREG, cinit_cursor+2
copy_byte:
        MOVF    PRODL, 0, 0
        IORWF   PRODH, 0, 0
        BZ      entry_done
        TBLRD   *+
        MOVFF   TABLAT, POSTINC0
        DECF    PRODL, 1, 0
        BTFSS   STATUS, 0, 0
        DECF    PRODH, 1, 0
        BRA     copy_byte
entry_done:
        MOVFF   cinit_cursor, TBLPTRL
        MOVFF   cinit_cursor+1, TBLPTRH
        MOVFF   cinit_cursor+2, TBLPTRU
        BRA     next_entry

copied:
        CALL    main
__done:
        BRA     __done
        END
