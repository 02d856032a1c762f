; Start-up: set up the software stack (FSR1 the stack pointer, FSR2 the
; frame pointer, both at the linker's stack section), call main, then stay
; in a loop.
        PROCESSOR Q8X4171
        EXTERN  main, _stack

RSTVEC  CODE    0x0000
        GOTO    start

        CODE
start:
        LFSR    1, _stack
        LFSR    2, _stack
        CALL    main
loop:
        BRA     loop
        END
