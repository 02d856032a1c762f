; Support routines for the sample: a byte counter in data memory and a
; routine, callable from C, that adds its one-byte argument to it. The
; caller pushed the argument, so it is the byte just below FSR1.
        PROCESSOR Q8X4171
        GLOBAL  counter, add_to_counter
        EXTERN  PLUSW1

        UDATA
counter RES     1

        CODE
add_to_counter:
        MOVLW   0xFF
        MOVF    PLUSW1, 0, 0
        BANKSEL counter
        ADDWF   counter, 1, 1
        RETURN
        END
