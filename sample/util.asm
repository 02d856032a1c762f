; Support routines for the sample: a byte counter in data memory and a
; routine that adds W to it.
        PROCESSOR Q8X4171
        GLOBAL  counter, add_to_counter

        UDATA
counter RES     1

        CODE
add_to_counter:
        BANKSEL counter
        ADDWF   counter, 1, 1
        RETURN
        END
