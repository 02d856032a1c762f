; The math support the sample's C needs: `__RETVAL0`, where a function
; returns a value wider than two bytes, and the 32-bit multiplication as the
; compiler calls it: the right operand's four bytes lie below the left
; operand's four at the top of the software stack; the routine leaves the low
; four bytes of the product in their place, FSR1 just past them. FSR0, FSR2, TBLPTR and BSR keep their
; values: only W, STATUS and the routine's own data change.
        PROCESSOR Q8X4171
        GLOBAL  __mul32, __RETVAL0
        EXTERN  STATUS, BSR, POSTDEC1, POSTINC1, INDF1

MATH_DATA UDATA
__RETVAL0 RES   4

        UDATA
m_l     RES     4               ; left operand, shifted left each round
m_r     RES     4               ; right operand, shifted right each round
m_p     RES     4               ; product
m_n     RES     1               ; rounds left
m_bsr   RES     1

        CODE
__mul32:
        MOVFF   BSR, m_bsr
        MOVF    POSTDEC1, 1, 0          ; onto the left operand's top byte
        MOVFF   POSTDEC1, m_l+3
        MOVFF   POSTDEC1, m_l+2
        MOVFF   POSTDEC1, m_l+1
        MOVFF   POSTDEC1, m_l+0
        MOVFF   POSTDEC1, m_r+3
        MOVFF   POSTDEC1, m_r+2
        MOVFF   POSTDEC1, m_r+1
        MOVFF   INDF1, m_r+0            ; FSR1 is back at the right operand
        BANKSEL m_p
        CLRF    m_p+0, 1
        CLRF    m_p+1, 1
        CLRF    m_p+2, 1
        CLRF    m_p+3, 1
        MOVLW   D'32'                   ; the default radix is hexadecimal
        MOVWF   m_n, 1
round:
        BCF     STATUS, 0, 0            ; the right operand's next bit into C
        RRCF    m_r+3, 1, 1
        RRCF    m_r+2, 1, 1
        RRCF    m_r+1, 1, 1
        RRCF    m_r+0, 1, 1
        BNC     shift
        MOVF    m_l+0, 0, 1
        ADDWF   m_p+0, 1, 1
        MOVF    m_l+1, 0, 1
        ADDWFC  m_p+1, 1, 1
        MOVF    m_l+2, 0, 1
        ADDWFC  m_p+2, 1, 1
        MOVF    m_l+3, 0, 1
        ADDWFC  m_p+3, 1, 1
shift:
        BCF     STATUS, 0, 0
        RLCF    m_l+0, 1, 1
        RLCF    m_l+1, 1, 1
        RLCF    m_l+2, 1, 1
        RLCF    m_l+3, 1, 1
        DECFSZ  m_n, 1, 1
        BRA     round
        MOVFF   m_p+0, POSTINC1
        MOVFF   m_p+1, POSTINC1
        MOVFF   m_p+2, POSTINC1
        MOVFF   m_p+3, POSTINC1
        MOVFF   m_bsr, BSR
        RETURN
        END
