; Start-up: jump to main at the reset vector.
        PROCESSOR Q8X4171
        EXTERN  add_to_counter

RSTVEC  CODE    0x0000
        GOTO    start

        CODE
start:
        MOVLW   5
        CALL    add_to_counter
loop:
        BRA     loop
        END
