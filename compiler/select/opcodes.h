// Operator codes of the low-level tree as the selector sees them: names in
// code order and the number of operands the labelling walk visits. Shared by
// the grammar generator and the matcher, so both agree on every operator.
#pragma once

#include <cstdint>
#include <string_view>

namespace sel {

inline constexpr int OP_FIRST = 100;  // I_NOP
inline constexpr int OP_LAST = 377;   // I_SECTION
inline constexpr int OP_GOTO = 367;
inline constexpr int OP_SECTION = 377;
inline constexpr int OP_BFUNCT = 375;
inline constexpr int OP_EFUNCT = 376;

inline constexpr std::string_view kOpNames[OP_LAST - OP_FIRST + 1] = {
    "I_NOP",  // 100
    "I_PREINC8RAM",  // 101
    "I_PREINC16RAM",  // 102
    "I_PREINC24RAM",  // 103
    "I_PREINC32RAM",  // 104
    "I_PREINCFRAM",  // 105
    "I_PSTINC8RAM",  // 106
    "I_PSTINC16RAM",  // 107
    "I_PSTINC24RAM",  // 108
    "I_PSTINC32RAM",  // 109
    "I_PSTINCFRAM",  // 110
    "I_PREDEC8RAM",  // 111
    "I_PREDEC16RAM",  // 112
    "I_PREDEC24RAM",  // 113
    "I_PREDEC32RAM",  // 114
    "I_PREDECFRAM",  // 115
    "I_PSTDEC8RAM",  // 116
    "I_PSTDEC16RAM",  // 117
    "I_PSTDEC24RAM",  // 118
    "I_PSTDEC32RAM",  // 119
    "I_PSTDECFRAM",  // 120
    "I_PREINC8ROM",  // 121
    "I_PREINC16ROM",  // 122
    "I_PREINC24ROM",  // 123
    "I_PREINC32ROM",  // 124
    "I_PREINCFROM",  // 125
    "I_PSTINC8ROM",  // 126
    "I_PSTINC16ROM",  // 127
    "I_PSTINC24ROM",  // 128
    "I_PSTINC32ROM",  // 129
    "I_PSTINCFROM",  // 130
    "I_PREDEC8ROM",  // 131
    "I_PREDEC16ROM",  // 132
    "I_PREDEC24ROM",  // 133
    "I_PREDEC32ROM",  // 134
    "I_PREDECFROM",  // 135
    "I_PSTDEC8ROM",  // 136
    "I_PSTDEC16ROM",  // 137
    "I_PSTDEC24ROM",  // 138
    "I_PSTDEC32ROM",  // 139
    "I_PSTDECFROM",  // 140
    "I_cop8",  // 141
    "I_cop16",  // 142
    "I_cop24",  // 143
    "I_cop32",  // 144
    "I_ADDF",  // 145
    "I_cop8A",  // 146
    "I_cop16A",  // 147
    "I_cop24A",  // 148
    "I_cop32A",  // 149
    "I_ADDFA",  // 150
    "I_SUB8",  // 151
    "I_MUL8S",  // 152
    "I_MUL8U",  // 153
    "I_DIV8S",  // 154
    "I_DIV8U",  // 155
    "I_MOD8S",  // 156
    "I_MOD8U",  // 157
    "I_SUB16",  // 158
    "I_MUL16S",  // 159
    "I_MUL16U",  // 160
    "I_DIV16S",  // 161
    "I_DIV16U",  // 162
    "I_MOD16S",  // 163
    "I_MOD16U",  // 164
    "I_SUB24",  // 165
    "I_MUL24S",  // 166
    "I_MUL24U",  // 167
    "I_DIV24S",  // 168
    "I_DIV24U",  // 169
    "I_MOD24S",  // 170
    "I_MOD24U",  // 171
    "I_SUB32",  // 172
    "I_MUL32S",  // 173
    "I_MUL32U",  // 174
    "I_DIV32S",  // 175
    "I_DIV32U",  // 176
    "I_MOD32S",  // 177
    "I_MOD32U",  // 178
    "I_SUBF",  // 179
    "I_MULF",  // 180
    "I_DIVF",  // 181
    "I_SUB8A",  // 182
    "I_MUL8AS",  // 183
    "I_MUL8AU",  // 184
    "I_DIV8AS",  // 185
    "I_DIV8AU",  // 186
    "I_MOD8AS",  // 187
    "I_MOD8AU",  // 188
    "I_SUB16A",  // 189
    "I_MUL16AS",  // 190
    "I_MUL16AU",  // 191
    "I_DIV16AS",  // 192
    "I_DIV16AU",  // 193
    "I_MOD16AS",  // 194
    "I_MOD16AU",  // 195
    "I_SUB24A",  // 196
    "I_MUL24AS",  // 197
    "I_MUL24AU",  // 198
    "I_DIV24AS",  // 199
    "I_DIV24AU",  // 200
    "I_MOD24AS",  // 201
    "I_MOD24AU",  // 202
    "I_SUB32A",  // 203
    "I_MUL32AS",  // 204
    "I_MUL32AU",  // 205
    "I_DIV32AS",  // 206
    "I_DIV32AU",  // 207
    "I_MOD32AS",  // 208
    "I_MOD32AU",  // 209
    "I_SUBFA",  // 210
    "I_MULFA",  // 211
    "I_DIVFA",  // 212
    "I_MOV8",  // 213
    "I_MOV16",  // 214
    "I_MOV24",  // 215
    "I_MOV32",  // 216
    "I_MOVX",  // 217
    "I_COND",  // 218
    "I_COND8",  // 219
    "I_COND16",  // 220
    "I_COND24",  // 221
    "I_COND32",  // 222
    "I_CONDX",  // 223
    "I_CONDSEP",  // 224
    "I_IDROM16",  // 225
    "I_IDROM24",  // 226
    "I_IDRAM8",  // 227
    "I_IDRAM16",  // 228
    "I_IDSTK",  // 229
    "I_IND8RAM8",  // 230
    "I_IND16RAM8",  // 231
    "I_IND24RAM8",  // 232
    "I_IND32RAM8",  // 233
    "I_INDXRAM8",  // 234
    "I_IND8RAM16",  // 235
    "I_IND16RAM16",  // 236
    "I_IND24RAM16",  // 237
    "I_IND32RAM16",  // 238
    "I_INDXRAM16",  // 239
    "I_IND8ROM16",  // 240
    "I_IND16ROM16",  // 241
    "I_IND24ROM16",  // 242
    "I_IND32ROM16",  // 243
    "I_INDXROM16",  // 244
    "I_IND8ROM24",  // 245
    "I_IND16ROM24",  // 246
    "I_IND24ROM24",  // 247
    "I_IND32ROM24",  // 248
    "I_INDXROM24",  // 249
    "I_BITFROM16",  // 250
    "I_BITFROM24",  // 251
    "I_BITFRAM8",  // 252
    "I_BITFRAM16",  // 253
    "I_MEMBERRAM8",  // 254
    "I_MEMBERRAM16",  // 255
    "I_MEMBERROM16",  // 256
    "I_MEMBERROM24",  // 257
    "I_SHR8",  // 258
    "I_SHR16",  // 259
    "I_SHR24",  // 260
    "I_SHR32",  // 261
    "I_SHR8A",  // 262
    "I_SHR16A",  // 263
    "I_SHR24A",  // 264
    "I_SHR32A",  // 265
    "I_SHL8",  // 266
    "I_SHL16",  // 267
    "I_SHL24",  // 268
    "I_SHL32",  // 269
    "I_SHL8A",  // 270
    "I_SHL16A",  // 271
    "I_SHL24A",  // 272
    "I_SHL32A",  // 273
    "I_COM8",  // 274
    "I_COM16",  // 275
    "I_COM24",  // 276
    "I_COM32",  // 277
    "I_EQ8",  // 278
    "I_EQ16",  // 279
    "I_EQ24",  // 280
    "I_EQ32",  // 281
    "I_EQF",  // 282
    "I_GT8S",  // 283
    "I_GT16S",  // 284
    "I_GT24S",  // 285
    "I_GT32S",  // 286
    "I_GT8U",  // 287
    "I_GT16U",  // 288
    "I_GT24U",  // 289
    "I_GT32U",  // 290
    "I_GTF",  // 291
    "I_LT8S",  // 292
    "I_LT16S",  // 293
    "I_LT24S",  // 294
    "I_LT32S",  // 295
    "I_LT8U",  // 296
    "I_LT16U",  // 297
    "I_LT24U",  // 298
    "I_LT32U",  // 299
    "I_LTF",  // 300
    "I_TST8",  // 301
    "I_TST16",  // 302
    "I_TST24",  // 303
    "I_TST32",  // 304
    "I_TSTF",  // 305
    "I_LOR",  // 306
    "I_LAND",  // 307
    "I_LNOT",  // 308
    "I_JMP",  // 309
    "I_CALL",  // 310
    "I_CALL8",  // 311
    "I_CALL16",  // 312
    "I_CALL24",  // 313
    "I_CALL32",  // 314
    "I_CALLX",  // 315
    "I_SWITCH8",  // 316
    "I_SWITCH16",  // 317
    "I_SWITCH24",  // 318
    "I_SWITCH32",  // 319
    "I_ARGNOP",  // 320
    "I_ARG8",  // 321
    "I_ARG16",  // 322
    "I_ARG24",  // 323
    "I_ARG32",  // 324
    "I_ARGX",  // 325
    "I_C8TO16S",  // 326
    "I_C8TO16U",  // 327
    "I_C8TO24S",  // 328
    "I_C8TO24U",  // 329
    "I_C8TO32S",  // 330
    "I_C8TO32U",  // 331
    "I_C16TO24S",  // 332
    "I_C16TO24U",  // 333
    "I_C16TO32S",  // 334
    "I_C16TO32U",  // 335
    "I_C24TO32S",  // 336
    "I_C24TO32U",  // 337
    "I_C8UTOF",  // 338
    "I_C8STOF",  // 339
    "I_C16UTOF",  // 340
    "I_C16STOF",  // 341
    "I_C24UTOF",  // 342
    "I_C24STOF",  // 343
    "I_C32UTOF",  // 344
    "I_C32STOF",  // 345
    "I_CFTO8",  // 346
    "I_CFTO16",  // 347
    "I_CFTO24",  // 348
    "I_CFTO32",  // 349
    "I_C16TO8",  // 350
    "I_C24TO8",  // 351
    "I_C32TO8",  // 352
    "I_C24TO16",  // 353
    "I_C32TO16",  // 354
    "I_C32TO24",  // 355
    "I_CNST8",  // 356
    "I_CNST16",  // 357
    "I_CNST24",  // 358
    "I_CNST32",  // 359
    "I_CNSTF",  // 360
    "I_INITX",  // 361
    "I_RIGHT",  // 362
    "I_LEFT",  // 363
    "I_PRAGMA",  // 364
    "I_IF",  // 365
    "I_LABEL",  // 366
    "I_GOTO",  // 367
    "I_RET",  // 368
    "I_RET8",  // 369
    "I_RET16",  // 370
    "I_RET24",  // 371
    "I_RET32",  // 372
    "I_RETX",  // 373
    "I_ASM",  // 374
    "I_BFUNCT",  // 375
    "I_EFUNCT",  // 376
    "I_SECTION",  // 377
};

// Name of an operator code, or empty for a code outside 100..377.
constexpr std::string_view opName(int op) {
  return op >= OP_FIRST && op <= OP_LAST ? kOpNames[op - OP_FIRST] : std::string_view{};
}

// Code of an operator name, or 0 when there is none.
constexpr int opCode(std::string_view name) {
  for (int op = OP_FIRST; op <= OP_LAST; ++op)
    if (kOpNames[op - OP_FIRST] == name) return op;
  return 0;
}

// Operands that the labelling walk visits before the operator's own rules:
// 0 for leaves, 1 for the first operand only, 2 for both. I_GOTO and
// I_SECTION never reach the matcher and count as leaves here.
constexpr int opArity(int op) {
  switch (op) {
    case 100: case 225: case 226: case 227: case 228: case 229: case 309:
    case 356: case 357: case 358: case 359: case 360: case 364: case 366:
    case 367: case 368: case 374: case 375: case 376: case 377:
      return 0;
    default:
      break;
  }
  if ((op >= 101 && op <= 140) ||   // increments and decrements
      (op >= 230 && op <= 257) ||   // indirections, bit-fields, members
      (op >= 274 && op <= 277) ||   // complements
      (op >= 301 && op <= 305) ||   // tests
      op == 308 ||                  // logical not
      (op >= 316 && op <= 319) ||   // switches
      (op >= 326 && op <= 355) ||   // conversions
      op == 361 || op == 365 ||     // I_INITX, I_IF
      (op >= 369 && op <= 373))     // value returns
    return 1;
  return 2;
}

}  // namespace sel
