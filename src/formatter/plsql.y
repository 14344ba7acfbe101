// Grammar of the SQL formatter: SQL commands, PL/SQL units, declarations,
// statements, expressions and conditions. Every rule builds the tree value the
// printer reads; rules are numbered in the order they appear here (1 to 594).
// Two shift/reduce conflicts on "/" behind an operand are resolved by shifting:
// a "/" directly behind an expression always divides.
%require "3.8"
%skeleton "lalr1.cc"
%define api.namespace {qv::grammar}
%define api.parser.class {PlsqlGrammar}
%define api.value.type {qv::YYSType}
%define api.token.prefix {TOK_}
%define lr.default-reduction consistent
%define parse.error simple
%expect 2

%param {qv::YTreeBuilder &P}

%code requires {
#include "formatter/treebuilder.h"
}

%code {
#include <algorithm>
// each kind name is looked up once per place it is used
#define K(text) ([]() -> const qv::YKind & { static const qv::YKind kind(text); return kind; }())
namespace qv::grammar {
int yylex(qv::YYSType *value, qv::YTreeBuilder &builder);
}
}

%token ABS 257
%token ADD 258
%token AFTER 259
%token ALL 260
%token ALTER 261
%token AND 262
%token ANY 263
%token AS 264
%token ASC 265
%token ASCII 266
%token ASSIGN 267 ":="
%token STAR 268 "*"
%token AT 269 "@"
%token AVG 270
%token BARBAR 271 "||"
%token BEFORE 272
%token BEGIN 273
%token BETWEEN 274
%token BINARY_INTEGER 275
%token BITMAP 276
%token BLOB 277
%token BODY 278
%token BOOLEAN 279
%token BY 280
%token CACHE 281
%token CEIL 282
%token CHAR 283
%token CHARACTER 284
%token CHARTOROWID 285
%token CHECK 286
%token CHR 287
%token CLOSE 288
%token COLON 289 ":"
%token COLUMN 290
%token COMMA 291 ","
%token COMMENT 292
%token COMMIT 293
%token CONCAT 294
%token CONNECT 295
%token CONSTANT 296
%token CONSTRAINT 297
%token CONVERT 298
%token COUNT 299
%token CURSOR 300
%token CREATE 301
%token DATE 302
%token DEC 303
%token DECIMAL 304
%token DECLARE 305
%token DECODE 306
%token DEFAULT 307
%token DELETE 308
%token DESC 309
%token DISTINCT 310
%token SLASH 311 "/"
%token DOUBLE 312
%token DOTDOT 313 ".."
%token DOT 314 "."
%token DUMP 315
%token EACH 316
%token ELSE 317
%token ELSIF 318
%token END 319
%token EQ 320 "="
%token ESCAPE 321
%token EXCEPTION 322
%token EXCEPTION_INIT 323
%token EXCLUSIVE 324
%token EXECUTE 325
%token EXISTS 326
%token EXIT 327
%token FALSE 328
%token FETCH 329
%token FLOOR 330
%token FOR 331
%token FOREIGN 332
%token FOUND 333
%token FROM 334
%token FUNCTION 335
%token GE 336 ">="
%token GLOBAL 337
%token GOTO 338
%token GREATEST 339
%token GROUP 340
%token GT 341 ">"
%token HAVING 342
%token HEXTORAW 343
%token IDENT 344
%token IF 345
%token IMMEDIATE 346
%token IN 347
%token INCREMENT 348
%token INDEX 349
%token INITCAP 350
%token INOUT 351
%token INSERT 352
%token INT 353
%token INTEGER 354
%token INTERSECT 355
%token INTO 356
%token INSTR 357
%token IS 358
%token ISOPEN 359
%token KEY 360
%token LE 361 "<="
%token LEAST 362
%token LENGTH 363
%token LIKE 364
%token QUOTED 365
%token LOCK 366
%token LONG 367
%token LOOP 368
%token LOWER 369
%token LPAD 370
%token LPAREN 371 "("
%token LT 372 "<"
%token LTRIM 373
%token MAX 374
%token MAXVALUE 375
%token MIN 376
%token MINVALUE 377
%token DASH 378 "-"
%token MLSLABEL 379
%token MOD 380
%token MODE 381
%token NATURAL 382
%token NOCOPY 383
%token NOT 384
%token NE 385 "<>"
%token NOTFOUND 386
%token NOWAIT 387
%token NULL 388
%token NUMLIT 389
%token NUMERIC 390
%token NVL 391
%token OF 392
%token ON 393
%token ONLY 394
%token OPEN 395
%token OR 396
%token ORDER 397
%token OUT 398
%token PACKAGE 399
%token PERCENT 400 "%"
%token PLUS 401 "+"
%token PLS_INTEGER 402
%token POSITIVE 403
%token POWER 404
%token PRAGMA 405
%token PRECISION 406
%token PRIMARY 407
%token RESERVED408 408
%token PROCEDURE 409
%token RAISE 410
%token RAW 411
%token RAWTOHEX 412
%token READ 413
%token REAL 414
%token RECORD 415
%token REF 416
%token REFERENCES 417
%token REPLACE 418
%token RETURN 419
%token RETURNING 420
%token REVERSE 421
%token ROLLBACK 422
%token ROUND 423
%token ROW 424
%token ROWIDTOCHAR 425
%token ROWCOUNT 426
%token ROWTYPE 427
%token RPAD 428
%token RPAREN 429 ")"
%token RTRIM 430
%token SAVEPOINT 431
%token SELECT 432
%token SEMICOLON 433 ";"
%token SEQUENCE 434
%token SET 435
%token SHARE 436
%token SIGN 437
%token SMALLINT 438
%token SOUNDEX 439
%token SQRT 440
%token START 441
%token STDDEV 442
%token SUBSTR 443
%token MINUS 444
%token SUBTYPE 445
%token SUM 446
%token STARSTAR 447 "**"
%token SYSDATE 448
%token TABLE 449
%token TEMPORARY 450
%token THEN 451
%token TO 452
%token TO_CHAR 453
%token TO_DATE 454
%token TO_NUMBER 455
%token TRANSACTION 456
%token TRANSLATE 457
%token TRIGGER 458
%token TRUE 459
%token TRUNC 460
%token TYPE 461
%token UID 462
%token UNION 463
%token UNIQUE 464
%token UPDATE 465
%token UPPER 466
%token USER 467
%token USERENV 468
%token USING 469
%token VALUES 470
%token VARCHAR 471
%token VARCHAR2 472
%token VARIANCE 473
%token VIEW 474
%token VSIZE 475
%token WHEN 476
%token WHERE 477
%token WHILE 478
%token WITH 479
%token NUMBER 480
%token WORK 481
%token ANALYZE 482
%token ASSOCIATE 483
%token STATISTICS 484
%token AUDIT 485
%token DISASSOCIATE 486
%token DROP 487
%token GRANT 488
%token NOAUDIT 489
%token RENAME 490
%token REVOKE 491
%token TRUNCATE 492
%token DDL 493
%token SERVERERROR 494
%token LOGON 495
%token LOGOFF 496
%token STARTUP 497
%token SHUTDOWN 498
%token DATABASE 499
%token INSTEAD 500
%token TIMESTAMP 501
%token NCHAR 502
%token NVARCHAR2 503
%token XMLTYPE 504

%start sql_file

%%

sql_file: package_unit_list { P.reduced(1); $$ = $1; P.accept($$); } ;
sql_file: package_item_list opt_anonymous_block { P.reduced(2); $$ = P.node(K("list"), $2, {$2, $1}); P.accept($$); } ;
sql_file: command_list { P.reduced(3); $$ = $1; P.accept($$); } ;
opt_anonymous_block: opt_declare_section begin_block terminator { P.reduced(4); $$ = P.node(K("list"), $3, {$3, $2, $1}); } ;
opt_anonymous_block: %empty { P.reduced(5); $$ = P.leaf(K("empty"), $0); } ;
opt_declare_section: DECLARE declaration_list { P.reduced(6); $$ = P.node(K("opt_declarations"), $2, {$2}); } ;
opt_declare_section: %empty { P.reduced(7); $$ = P.leaf(K("empty"), $0); } ;
go: "/" { P.reduced(8); $$ = P.leaf(K("go"), $1); } ;
semicolon: ";" { P.reduced(9); $$ = P.leaf(K("semicolon"), $1); $$.yykey = $1.yykey; } ;
opt_semicolon: semicolon { P.reduced(10); $$ = $1; } ;
opt_semicolon: %empty { P.reduced(11); $$ = P.leaf(K("empty"), $0); } ;
terminator: opt_semicolon { P.reduced(12); $$ = $1; } ;
terminator: go { P.reduced(13); $$ = $1; } ;
terminator: semicolon go { P.reduced(14); $$ = P.node(K("list"), $2, {$2, $1}); } ;
command_list: command opt_semicolon command_list { P.reduced(15); $$ = $3; P.append($$, $2); P.append($$, $1); } ;
command_list: command opt_semicolon { P.reduced(16); $$ = P.node(K("list"), $2, {$2, $1}); $$.length = 0; } ;
package_unit_list: package_unit terminator package_unit_list { P.reduced(17); $$ = $3; P.append($$, $2); P.append($$, $1); } ;
package_unit_list: package_unit terminator { P.reduced(18); $$ = P.node(K("list"), $2, {$2, $1}); } ;
statement_list: statement semicolon statement_list { P.reduced(19); $$ = $3; P.append($$, $2); P.append($$, $1); $$.length = std::max($3.length, $1.length); } ;
statement_list: %empty { P.reduced(20); $$ = P.node(K("list"), $0, {}); $$.length = 0; } ;
statement: exit_statement { P.reduced(21); $$ = $1; $$.length = 0; } ;
statement: goto_statement { P.reduced(22); $$ = $1; $$.length = 0; } ;
statement: if_statement { P.reduced(23); $$ = $1; $$.length = 0; } ;
statement: loop_statement { P.reduced(24); $$ = $1; $$.length = 0; } ;
statement: null_statement { P.reduced(25); $$ = $1; $$.length = 0; } ;
statement: raise_statement { P.reduced(26); $$ = $1; $$.length = 0; } ;
statement: return_statement { P.reduced(27); $$ = $1; $$.length = 0; } ;
statement: command { P.reduced(28); $$ = $1; $$.length = 0; } ;
statement: assignment_statement { P.reduced(29); $$ = $1; } ;
statement: plsql_call { P.reduced(30); $$ = $1; $$.length = 0; } ;
statement: begin_block { P.reduced(31); $$ = $1; $$.length = 0; } ;
statement: execute_statement { P.reduced(32); $$ = $1; $$.length = 0; } ;
statement: qualified_name { P.reduced(33); $$ = $1; $$.length = 0; } ;
execute_statement: EXECUTE IMMEDIATE sql_expression opt_into_clause opt_using_clause opt_return_clause { P.reduced(34); $$ = P.node(K("execute_statement"), $6, {$3, $4, $5, $6}); } ;
opt_return_clause: RETURNING opt_into_clause { P.reduced(35); $$ = P.worded(P.node(K("opt_return"), $2, {$2}), $1); } ;
opt_return_clause: RETURN opt_into_clause { P.reduced(36); $$ = P.worded(P.node(K("opt_return"), $2, {$2}), $1); } ;
opt_return_clause: %empty { P.reduced(37); $$ = P.leaf(K("empty"), $0); } ;
opt_using_clause: USING bind_argument_list { P.reduced(38); $$ = P.node(K("opt_using_clause"), $2, {$2}); } ;
opt_using_clause: %empty { P.reduced(39); $$ = P.leaf(K("empty"), $0); } ;
bind_argument_list: bind_argument "," bind_argument_list { P.reduced(40); $$ = $3; P.append($$, $1); } ;
bind_argument_list: bind_argument { P.reduced(41); $$ = P.node(K("list_comma"), $1, {$1}); } ;
bind_argument: IN qualified_name { P.reduced(42); $$ = P.node(K("bind_argument_in"), $2, {$2}); } ;
bind_argument: OUT qualified_name { P.reduced(43); $$ = P.node(K("bind_argument_out"), $2, {$2}); } ;
bind_argument: INOUT qualified_name { P.reduced(44); $$ = P.node(K("bind_argument_in_out"), $2, {$2}); } ;
bind_argument: IN OUT qualified_name { P.reduced(45); $$ = P.node(K("bind_argument_in_out"), $3, {$3}); } ;
bind_argument: qualified_name { P.reduced(46); $$ = $1; } ;
commit_statement: COMMIT { P.reduced(47); $$ = P.leaf(K("commit_statement"), $1); } ;
null_statement: NULL { P.reduced(48); $$ = P.leaf(K("null_statement"), $1); } ;
opt_exception_name: exception_name { P.reduced(49); $$ = $1; } ;
opt_exception_name: %empty { P.reduced(50); $$ = P.leaf(K("empty"), $0); } ;
raise_statement: RAISE opt_exception_name { P.reduced(51); $$ = P.node(K("raise_statement"), $2, {$2}); } ;
exception_name: exception_prefix "." simple_name { P.reduced(52); $$ = P.node(K("list_dot"), $3, {$1, $3}); } ;
exception_name: simple_name { P.reduced(53); $$ = $1; } ;
exception_prefix: simple_name { P.reduced(54); $$ = $1; } ;
return_statement: RETURN plsql_expression { P.reduced(55); $$ = P.node(K("return_statement"), $2, {$2}); } ;
return_statement: RETURN { P.reduced(56); $$ = P.node(K("return_statement"), $1, {}); } ;
plsql_expression: plsql_signed { P.reduced(57); $$ = $1; } ;
plsql_expression: plsql_signed "||" plsql_expression { P.reduced(58); $$ = P.node(K("plsql_expression_barbar"), $3, {$1, $3}); } ;
plsql_additive: plsql_term { P.reduced(59); $$ = $1; } ;
plsql_additive: plsql_term "+" plsql_additive { P.reduced(60); $$ = P.node(K("num_expression_plus"), $3, {$1, $3}); } ;
plsql_additive: plsql_term "-" plsql_additive { P.reduced(61); $$ = P.node(K("num_expression_minus"), $3, {$1, $3}); } ;
plsql_term: plsql_power { P.reduced(62); $$ = $1; } ;
plsql_term: plsql_power "*" plsql_term { P.reduced(63); $$ = P.node(K("num_expression_mul"), $3, {$1, $3}); } ;
plsql_term: plsql_power "/" plsql_term { P.reduced(64); $$ = P.node(K("num_expression_div"), $3, {$1, $3}); } ;
plsql_power: plsql_factor { P.reduced(65); $$ = $1; } ;
plsql_power: plsql_factor "**" plsql_power { P.reduced(66); $$ = P.node(K("num_factor_power"), $3, {$1, $3}); } ;
plsql_factor: NULL { P.reduced(67); $$ = P.leaf(K("null"), $1); } ;
plsql_factor: TRUE { P.reduced(68); $$ = P.leaf(K("true"), $1); } ;
plsql_factor: FALSE { P.reduced(69); $$ = P.leaf(K("false"), $1); } ;
plsql_factor: NUMLIT { P.reduced(70); $$ = P.node(K("number"), $1, {$1}); $$.yykey = $1.yykey; } ;
plsql_factor: plsql_call { P.reduced(71); $$ = $1; } ;
plsql_factor: "(" plsql_expression ")" { P.reduced(72); $$ = P.node(K("parens"), $3, {$2}); } ;
plsql_factor: assignment_target { P.reduced(73); $$ = $1; } ;
plsql_factor: simple_name "%" ROWCOUNT { P.reduced(74); $$ = P.node(K("percentage_rowcount"), $3, {$1}); } ;
plsql_factor: subquery "%" ROWCOUNT { P.reduced(75); $$ = P.node(K("percentage_rowcount"), $3, {$1}); } ;
plsql_signed: "+" plsql_additive { P.reduced(76); $$ = P.node(K("numeric_expression_unary_plus"), $2, {$2}); } ;
plsql_signed: "-" plsql_additive { P.reduced(77); $$ = P.node(K("numeric_expression_unary_minus"), $2, {$2}); } ;
plsql_signed: plsql_additive { P.reduced(78); $$ = $1; } ;
builtin_function: number_function { P.reduced(79); $$ = $1; } ;
builtin_function: char_function { P.reduced(80); $$ = $1; } ;
builtin_function: group_function { P.reduced(81); $$ = $1; } ;
builtin_function: conversion_function { P.reduced(82); $$ = $1; } ;
builtin_function: other_function { P.reduced(83); $$ = $1; } ;
number_function: ABS { P.reduced(84); $$ = P.leaf(K("number_function"), $1); $$.length = 3; $$.yyString = $1.yyString; } ;
number_function: CEIL { P.reduced(85); $$ = P.leaf(K("number_function"), $1); $$.length = 4; $$.yyString = $1.yyString; } ;
number_function: FLOOR { P.reduced(86); $$ = P.leaf(K("number_function"), $1); $$.length = 5; $$.yyString = $1.yyString; } ;
number_function: MOD { P.reduced(87); $$ = P.leaf(K("number_function"), $1); $$.length = 3; $$.yyString = $1.yyString; } ;
number_function: POWER { P.reduced(88); $$ = P.leaf(K("number_function"), $1); $$.length = 5; $$.yyString = $1.yyString; } ;
number_function: ROUND { P.reduced(89); $$ = P.leaf(K("number_function"), $1); $$.length = 5; $$.yyString = $1.yyString; } ;
number_function: SIGN { P.reduced(90); $$ = P.leaf(K("number_function"), $1); $$.length = 4; $$.yyString = $1.yyString; } ;
number_function: SQRT { P.reduced(91); $$ = P.leaf(K("number_function"), $1); $$.length = 4; $$.yyString = $1.yyString; } ;
number_function: TRUNC { P.reduced(92); $$ = P.leaf(K("number_function"), $1); $$.length = 5; $$.yyString = $1.yyString; } ;
char_function: CHR { P.reduced(93); $$ = P.leaf(K("char_function"), $1); $$.length = 3; $$.yyString = $1.yyString; } ;
char_function: INITCAP { P.reduced(94); $$ = P.leaf(K("char_function"), $1); $$.length = 7; $$.yyString = $1.yyString; } ;
char_function: LOWER { P.reduced(95); $$ = P.leaf(K("char_function"), $1); $$.length = 5; $$.yyString = $1.yyString; } ;
char_function: LPAD { P.reduced(96); $$ = P.leaf(K("char_function"), $1); $$.length = 4; $$.yyString = $1.yyString; } ;
char_function: LTRIM { P.reduced(97); $$ = P.leaf(K("char_function"), $1); $$.length = 5; $$.yyString = $1.yyString; } ;
char_function: REPLACE { P.reduced(98); $$ = P.leaf(K("char_function"), $1); $$.length = 7; $$.yyString = $1.yyString; } ;
char_function: RPAD { P.reduced(99); $$ = P.leaf(K("char_function"), $1); $$.length = 4; $$.yyString = $1.yyString; } ;
char_function: RTRIM { P.reduced(100); $$ = P.leaf(K("char_function"), $1); $$.length = 5; $$.yyString = $1.yyString; } ;
char_function: SOUNDEX { P.reduced(101); $$ = P.leaf(K("char_function"), $1); $$.length = 7; $$.yyString = $1.yyString; } ;
char_function: SUBSTR { P.reduced(102); $$ = P.leaf(K("char_function"), $1); $$.length = 6; $$.yyString = $1.yyString; } ;
char_function: TRANSLATE { P.reduced(103); $$ = P.leaf(K("char_function"), $1); $$.length = 9; $$.yyString = $1.yyString; } ;
char_function: UPPER { P.reduced(104); $$ = P.leaf(K("char_function"), $1); $$.length = 5; $$.yyString = $1.yyString; } ;
char_function: ASCII { P.reduced(105); $$ = P.leaf(K("char_function"), $1); $$.length = 5; $$.yyString = $1.yyString; } ;
char_function: INSTR { P.reduced(106); $$ = P.leaf(K("char_function"), $1); $$.length = 5; $$.yyString = $1.yyString; } ;
char_function: LENGTH { P.reduced(107); $$ = P.leaf(K("char_function"), $1); $$.length = 6; $$.yyString = $1.yyString; } ;
char_function: CONCAT { P.reduced(108); $$ = P.leaf(K("char_function"), $1); $$.length = 6; $$.yyString = $1.yyString; } ;
group_function: AVG { P.reduced(109); $$ = P.leaf(K("group_function"), $1); $$.length = 3; $$.yyString = $1.yyString; } ;
group_function: COUNT { P.reduced(110); $$ = P.leaf(K("group_function"), $1); $$.length = 5; $$.yyString = $1.yyString; } ;
group_function: MAX { P.reduced(111); $$ = P.leaf(K("group_function"), $1); $$.length = 3; $$.yyString = $1.yyString; } ;
group_function: MIN { P.reduced(112); $$ = P.leaf(K("group_function"), $1); $$.length = 3; $$.yyString = $1.yyString; } ;
group_function: STDDEV { P.reduced(113); $$ = P.leaf(K("group_function"), $1); $$.length = 6; $$.yyString = $1.yyString; } ;
group_function: SUM { P.reduced(114); $$ = P.leaf(K("group_function"), $1); $$.length = 3; $$.yyString = $1.yyString; } ;
group_function: VARIANCE { P.reduced(115); $$ = P.leaf(K("group_function"), $1); $$.length = 8; $$.yyString = $1.yyString; } ;
conversion_function: CHARTOROWID { P.reduced(116); $$ = P.leaf(K("conversion_function"), $1); $$.length = 11; $$.yyString = $1.yyString; } ;
conversion_function: CONVERT { P.reduced(117); $$ = P.leaf(K("conversion_function"), $1); $$.length = 7; $$.yyString = $1.yyString; } ;
conversion_function: HEXTORAW { P.reduced(118); $$ = P.leaf(K("conversion_function"), $1); $$.length = 8; $$.yyString = $1.yyString; } ;
conversion_function: RAWTOHEX { P.reduced(119); $$ = P.leaf(K("conversion_function"), $1); $$.length = 8; $$.yyString = $1.yyString; } ;
conversion_function: ROWIDTOCHAR { P.reduced(120); $$ = P.leaf(K("conversion_function"), $1); $$.length = 11; $$.yyString = $1.yyString; } ;
conversion_function: TO_CHAR { P.reduced(121); $$ = P.leaf(K("conversion_function"), $1); $$.length = 7; $$.yyString = $1.yyString; } ;
conversion_function: TO_DATE { P.reduced(122); $$ = P.leaf(K("conversion_function"), $1); $$.length = 7; $$.yyString = $1.yyString; } ;
conversion_function: TO_NUMBER { P.reduced(123); $$ = P.leaf(K("conversion_function"), $1); $$.length = 9; $$.yyString = $1.yyString; } ;
other_function: DECODE { P.reduced(124); $$ = P.leaf(K("other_function"), $1); $$.length = 6; $$.yyString = $1.yyString; } ;
other_function: DUMP { P.reduced(125); $$ = P.leaf(K("other_function"), $1); $$.length = 4; $$.yyString = $1.yyString; } ;
other_function: GREATEST { P.reduced(126); $$ = P.leaf(K("other_function"), $1); $$.length = 8; $$.yyString = $1.yyString; } ;
other_function: LEAST { P.reduced(127); $$ = P.leaf(K("other_function"), $1); $$.length = 5; $$.yyString = $1.yyString; } ;
other_function: NVL { P.reduced(128); $$ = P.leaf(K("other_function"), $1); $$.length = 3; $$.yyString = $1.yyString; } ;
other_function: UID { P.reduced(129); $$ = P.leaf(K("other_function"), $1); $$.length = 3; $$.yyString = $1.yyString; } ;
other_function: USERENV { P.reduced(130); $$ = P.leaf(K("other_function"), $1); $$.length = 7; $$.yyString = $1.yyString; } ;
other_function: VSIZE { P.reduced(131); $$ = P.leaf(K("other_function"), $1); $$.length = 5; $$.yyString = $1.yyString; } ;
plsql_expression_list: plsql_expression "," plsql_expression_list { P.reduced(132); $$ = $3; P.append($$, $1); } ;
plsql_expression_list: plsql_expression { P.reduced(133); $$ = P.node(K("list_comma"), $1, {$1}); } ;
qualified_name: simple_name "." simple_name "." simple_name { P.reduced(134); $$ = P.node(K("list_dot"), $5, {$1, $3, $5}); $$.length = $1.length + $3.length + $5.length + 2; } ;
qualified_name: simple_name "." simple_name "." DELETE { P.reduced(135); $$ = P.node(K("list_dot"), $5, {$1, $3, P.retag($5, K("identifier"), 6)}); $$.length = $1.length + $3.length + 8; } ;
qualified_name: simple_name "." simple_name "." EXECUTE { P.reduced(136); $$ = P.node(K("list_dot"), $5, {$1, $3, P.retag($5, K("identifier"), 7)}); $$.length = $1.length + $3.length + 9; } ;
qualified_name: simple_name "." simple_name { P.reduced(137); $$ = P.node(K("list_dot"), $3, {$1, $3}); $$.length = $1.length + $3.length + 1; } ;
qualified_name: simple_name "." DELETE { P.reduced(138); $$ = P.node(K("list_dot"), $3, {$1, P.retag($3, K("identifier"), 6)}); $$.length = $1.length + 7; } ;
qualified_name: simple_name "." EXECUTE { P.reduced(139); $$ = P.node(K("list_dot"), $3, {$1, P.retag($3, K("identifier"), 7)}); $$.length = $1.length + 8; } ;
qualified_name: simple_name { P.reduced(140); $$ = $1; } ;
qualified_name: simple_name "." "*" { P.reduced(141); $$ = P.node(K("list_dot"), $3, {$1, P.retag($3, K("asterisk"))}); } ;
qualified_name: simple_name "." simple_name "." "*" { P.reduced(142); $$ = P.node(K("list_dot"), $5, {$1, $3, P.retag($5, K("asterisk"))}); } ;
select_statement: select_expression opt_order_clause opt_for_update_clause { P.reduced(143); $$ = $1; P.append($$, $2); P.append($$, $3); } ;
opt_into_clause: INTO into_target_list { P.reduced(144); $$ = P.node(K("into"), $2, {$2}); } ;
opt_into_clause: %empty { P.reduced(145); $$ = P.leaf(K("empty"), $0); } ;
opt_select_prefix: ALL { P.reduced(146); $$ = P.leaf(K("opt_select_prefix"), $1); $$.yyString = $1.yyString; } ;
opt_select_prefix: DISTINCT { P.reduced(147); $$ = P.leaf(K("opt_select_prefix"), $1); $$.yyString = $1.yyString; } ;
opt_select_prefix: UNIQUE { P.reduced(148); $$ = P.leaf(K("opt_select_prefix"), $1); $$.yyString = $1.yyString; } ;
opt_select_prefix: %empty { P.reduced(149); $$ = P.leaf(K("empty"), $0); } ;
select_expression: SELECT opt_select_prefix select_list opt_into_clause from_clause opt_where_clause opt_connect_clause opt_group_clause opt_set_clause { P.reduced(150); $$ = P.node(K("select_expression"), $9, {$2, $3, $4, $5, $6, $7, $8, $9}); } ;
column_name: simple_name { P.reduced(151); $$ = $1; } ;
from_clause: FROM table_reference_list { P.reduced(152); $$ = P.node(K("table_reference_list_from"), $2, {$2}); } ;
opt_where_clause: WHERE sql_condition { P.reduced(153); $$ = P.node(K("where_condition_whole"), $2, {$2}); } ;
opt_where_clause: %empty { P.reduced(154); $$ = P.leaf(K("empty"), $0); } ;
opt_having_clause: HAVING sql_condition { P.reduced(155); $$ = P.node(K("opt_having_clause"), $2, {$2}); } ;
opt_having_clause: %empty { P.reduced(156); $$ = P.leaf(K("empty"), $0); } ;
opt_group_clause: GROUP BY sql_expression_list opt_having_clause { P.reduced(157); $$ = P.node(K("group_clause"), $4, {$3, $4}); } ;
opt_group_clause: %empty { P.reduced(158); $$ = P.leaf(K("empty"), $0); } ;
sql_expression_list: sql_expression "," sql_expression_list { P.reduced(159); $$ = $3; P.append($$, $1); } ;
sql_expression_list: sql_expression { P.reduced(160); $$ = P.node(K("list_comma"), $1, {$1}); } ;
opt_set_clause: UNION select_expression { P.reduced(161); $$ = P.node(K("set_clause_union"), $2, {$2}); } ;
opt_set_clause: UNION ALL select_expression { P.reduced(162); $$ = P.node(K("set_clause_union_all"), $3, {$3}); } ;
opt_set_clause: INTERSECT select_expression { P.reduced(163); $$ = P.node(K("set_clause_intersect"), $2, {$2}); } ;
opt_set_clause: MINUS select_expression { P.reduced(164); $$ = P.node(K("set_clause_substract"), $2, {$2}); } ;
opt_set_clause: %empty { P.reduced(165); $$ = P.leaf(K("empty"), $0); } ;
order_item: sql_expression opt_sort_direction { P.reduced(166); $$ = P.node(K("sequence"), $2, {$1, $2}); } ;
order_item_list: order_item "," order_item_list { P.reduced(167); $$ = $3; P.append($$, $1); } ;
order_item_list: order_item { P.reduced(168); $$ = P.node(K("list_comma"), $1, {$1}); } ;
opt_order_clause: ORDER BY order_item_list { P.reduced(169); $$ = P.node(K("order_clause"), $3, {$3}); } ;
opt_order_clause: %empty { P.reduced(170); $$ = P.leaf(K("empty"), $0); } ;
opt_for_update_clause: FOR UPDATE OF column_name_list NOWAIT { P.reduced(171); $$ = P.node(K("for_update_of_nowait"), $5, {$4}); } ;
opt_for_update_clause: FOR UPDATE OF column_name_list { P.reduced(172); $$ = P.node(K("for_update_of"), $4, {$4}); } ;
opt_for_update_clause: FOR UPDATE NOWAIT { P.reduced(173); $$ = P.leaf(K("for_update_nowait"), $3); } ;
opt_for_update_clause: FOR UPDATE { P.reduced(174); $$ = P.leaf(K("for_update"), $2); } ;
opt_for_update_clause: %empty { P.reduced(175); $$ = P.leaf(K("empty"), $0); } ;
column_name_list: column_name "," column_name_list { P.reduced(176); $$ = $3; P.append($$, $1); } ;
column_name_list: column_name { P.reduced(177); $$ = P.node(K("list_comma"), $1, {$1}); } ;
into_target_list: qualified_name "," into_target_list { P.reduced(178); $$ = $3; P.append($$, $1); } ;
into_target_list: qualified_name { P.reduced(179); $$ = P.node(K("list_comma"), $1, {$1}); } ;
into_target_list: plsql_call "," into_target_list { P.reduced(180); $$ = $3; P.append($$, $1); } ;
into_target_list: plsql_call { P.reduced(181); $$ = P.node(K("list_comma"), $1, {$1}); } ;
set_transaction_command: SET TRANSACTION READ ONLY { P.reduced(182); $$ = P.leaf(K("set_transaction_command"), $4); } ;
close_statement: CLOSE simple_name { P.reduced(183); $$ = P.node(K("close_statement"), $2, {$2}); } ;
table_spec: schema_name "." table_name "@" db_link_name { P.reduced(184); $$ = P.node(K("tablespec_dot_at"), $5, {$1, $3, $5}); } ;
table_spec: schema_name "." table_name { P.reduced(185); $$ = P.node(K("list_dot"), $3, {$1, $3}); } ;
table_spec: table_name "@" db_link_name { P.reduced(186); $$ = P.node(K("tablespec_at"), $3, {$1, $3}); } ;
table_spec: table_name { P.reduced(187); $$ = $1; } ;
schema_name: simple_name { P.reduced(188); $$ = $1; } ;
table_name: simple_name { P.reduced(189); $$ = $1; } ;
db_link_name: simple_name { P.reduced(190); $$ = $1; } ;
subquery: "(" select_expression ")" { P.reduced(191); $$ = P.node(K("parens"), $3, {$2}); } ;
alias_clause: AS simple_name { P.reduced(192); $$ = P.node(K("alias"), $2, {$2}); } ;
alias_clause: simple_name { P.reduced(193); $$ = $1; } ;
aliased_table: table_spec alias_clause { P.reduced(194); $$ = P.node(K("sequence"), $2, {$1, $2}); } ;
aliased_table: table_spec { P.reduced(195); $$ = $1; } ;
table_reference: subquery alias_clause { P.reduced(196); $$ = P.node(K("sequence"), $2, {$1, $2}); } ;
table_reference: subquery { P.reduced(197); $$ = $1; } ;
table_reference: aliased_table { P.reduced(198); $$ = $1; } ;
table_reference_list: table_reference "," table_reference_list { P.reduced(199); $$ = $3; P.append($$, $1); } ;
table_reference_list: table_reference { P.reduced(200); $$ = P.node(K("list_comma"), $1, {$1}); } ;
insert_table_list: aliased_table "," insert_table_list { P.reduced(201); $$ = $3; P.append($$, $1); } ;
insert_table_list: aliased_table { P.reduced(202); $$ = P.node(K("list_comma"), $1, {$1}); } ;
lock_table_statement: LOCK TABLE table_reference_list IN lock_mode MODE NOWAIT { P.reduced(203); $$ = P.node(K("lock_table_statement_nowait"), $7, {$3, $5}); } ;
lock_table_statement: LOCK TABLE table_reference_list IN lock_mode MODE { P.reduced(204); $$ = P.node(K("lock_table_statement"), $6, {$3, $5}); } ;
lock_mode: ROW SHARE { P.reduced(205); $$ = P.leaf(K("lock_mode_row_share"), $2); } ;
lock_mode: ROW EXCLUSIVE { P.reduced(206); $$ = P.leaf(K("lock_mode_row_exclusive"), $2); } ;
lock_mode: SHARE UPDATE { P.reduced(207); $$ = P.leaf(K("lock_mode_share_update"), $2); } ;
lock_mode: SHARE { P.reduced(208); $$ = P.leaf(K("lock_mode_share"), $1); } ;
lock_mode: SHARE ROW EXCLUSIVE { P.reduced(209); $$ = P.leaf(K("lock_mode_share_row_exclusive"), $3); } ;
lock_mode: EXCLUSIVE { P.reduced(210); $$ = P.leaf(K("lock_mode_exclusive"), $1); } ;
opt_work: WORK { P.reduced(211); $$ = P.leaf(K("opt_work"), $1); } ;
opt_work: %empty { P.reduced(212); $$ = P.leaf(K("empty"), $0); } ;
opt_savepoint_target: TO SAVEPOINT savepoint_name { P.reduced(213); $$ = P.node(K("opt_to_savepoint"), $3, {$3}); } ;
opt_savepoint_target: TO savepoint_name { P.reduced(214); $$ = P.node(K("opt_to"), $2, {$2}); } ;
opt_savepoint_target: %empty { P.reduced(215); $$ = P.leaf(K("empty"), $0); } ;
rollback_statement: ROLLBACK opt_work opt_savepoint_target { P.reduced(216); $$ = P.node(K("rollback_statement"), $3, {$2, $3}); } ;
savepoint_statement: SAVEPOINT savepoint_name { P.reduced(217); $$ = P.node(K("savepoint_statement"), $2, {$2}); } ;
savepoint_name: simple_name { P.reduced(218); $$ = $1; } ;
simple_name: IDENT { P.reduced(219); $$ = P.leaf(K("identifier"), $1); $$.yykey = $1.yykey; $$.yyString = $1.yyString; $$.length = qv::yTextWidth($$.yyString); } ;
simple_name: QUOTED { P.reduced(220); $$ = P.leaf(K("literal"), $1); $$.yykey = $1.yykey; $$.yyString = $1.yyString; $$.length = qv::yTextWidth($$.yyString); } ;
simple_name: builtin_function { P.reduced(221); $$ = $1; $$.yykey = qv::kNoCommentKey; } ;
simple_name: pseudo_column { P.reduced(222); $$ = $1; $$.yykey = qv::kNoCommentKey; } ;
pseudo_column: USER { P.reduced(223); $$ = P.leaf(K("pseudo_column_user"), $1); $$.length = 4; } ;
pseudo_column: SYSDATE { P.reduced(224); $$ = P.leaf(K("pseudo_column_sysdate"), $1); $$.length = 7; } ;
opt_cursor_arguments: "(" plsql_expression_list ")" { P.reduced(225); $$ = P.node(K("parens"), $3, {$2}); } ;
opt_cursor_arguments: "(" simple_name IN type_spec ")" { P.reduced(226); $$ = P.node(K("parens"), $5, {$2, P.retag($3, K("in")), $4}); } ;
opt_cursor_arguments: "(" simple_name IN qualified_name ")" { P.reduced(227); $$ = P.node(K("parens"), $5, {$2, P.retag($3, K("in")), $4}); } ;
opt_cursor_arguments: %empty { P.reduced(228); $$ = P.leaf(K("empty"), $0); } ;
opt_for_clause: FOR simple_name { P.reduced(229); $$ = P.node(K("opt_for_clause"), $2, {$2}); } ;
opt_for_clause: %empty { P.reduced(230); $$ = P.leaf(K("empty"), $0); } ;
open_statement: OPEN simple_name opt_cursor_arguments opt_for_clause opt_using_clause { P.reduced(231); $$ = P.node(K("open_statement"), $5, {$2, $3, $4, $5}); } ;
fetch_statement: FETCH simple_name opt_into_clause { P.reduced(232); $$ = P.node(K("fetch_statement"), $3, {$2, $3}); } ;
plsql_condition: opt_not plsql_or_list { P.reduced(233); $$ = P.node(K("sequence"), $2, {$1, $2}); } ;
plsql_or_list: plsql_and_list OR plsql_or_list { P.reduced(234); $$ = $3; P.append($$, $1); } ;
plsql_or_list: plsql_and_list { P.reduced(235); $$ = P.node(K("list_or"), $1, {$1}); } ;
plsql_and_list: plsql_boolean_factor AND plsql_and_list { P.reduced(236); $$ = $3; P.append($$, $1); } ;
plsql_and_list: plsql_boolean_factor { P.reduced(237); $$ = P.node(K("list_and"), $1, {$1}); } ;
plsql_boolean_factor: plsql_expression plsql_boolean_suffix { P.reduced(238); $$ = P.node(K("sequence"), $2, {$1, $2}); } ;
plsql_boolean_factor: subquery "%" NOTFOUND { P.reduced(239); $$ = P.node(K("boolean_factor_notfound"), $3, {$1}); } ;
plsql_boolean_factor: subquery "%" FOUND { P.reduced(240); $$ = P.node(K("boolean_factor_found"), $3, {$1}); } ;
plsql_boolean_factor: subquery "%" ISOPEN { P.reduced(241); $$ = P.node(K("boolean_factor_isopen"), $3, {$1}); } ;
plsql_boolean_factor: simple_name "%" NOTFOUND { P.reduced(242); $$ = P.node(K("boolean_factor_notfound"), $3, {$1}); } ;
plsql_boolean_factor: simple_name "%" FOUND { P.reduced(243); $$ = P.node(K("boolean_factor_found"), $3, {$1}); } ;
plsql_boolean_factor: simple_name "%" ISOPEN { P.reduced(244); $$ = P.node(K("boolean_factor_isopen"), $3, {$1}); } ;
plsql_boolean_suffix: relation_op plsql_expression { P.reduced(245); $$ = P.node(K("sequence"), $2, {$1, $2}); } ;
plsql_boolean_suffix: IS opt_not NULL { P.reduced(246); $$ = P.node(K("boolean_factor_suffix_is_null"), $3, {$2}); } ;
plsql_boolean_suffix: opt_not LIKE QUOTED { P.reduced(247); $$ = P.node(K("boolean_factor_suffix_like"), $3, {$1, $3}); } ;
plsql_boolean_suffix: opt_not BETWEEN plsql_expression AND plsql_expression { P.reduced(248); $$ = P.node(K("boolean_factor_suffix_between"), $5, {$1, $3, $5}); } ;
plsql_boolean_suffix: opt_not IN "(" plsql_expression_list ")" { P.reduced(249); $$ = P.node(K("boolean_factor_suffix_in"), $5, {$1, $4}); } ;
plsql_boolean_suffix: %empty { P.reduced(250); $$ = P.leaf(K("empty"), $0); } ;
relation_op: "=" { P.reduced(251); $$ = P.leaf(K("relation_op"), $1); $$.yyString = $1.yyString; } ;
relation_op: "<" { P.reduced(252); $$ = P.leaf(K("relation_op"), $1); $$.yyString = $1.yyString; } ;
relation_op: ">" { P.reduced(253); $$ = P.leaf(K("relation_op"), $1); $$.yyString = $1.yyString; } ;
relation_op: "<>" { P.reduced(254); $$ = P.leaf(K("relation_op"), $1); $$.yyString = $1.yyString; } ;
relation_op: "<=" { P.reduced(255); $$ = P.leaf(K("relation_op"), $1); $$.yyString = $1.yyString; } ;
relation_op: ">=" { P.reduced(256); $$ = P.leaf(K("relation_op"), $1); $$.yyString = $1.yyString; } ;
sql_condition: sql_and_list OR sql_condition { P.reduced(257); $$ = $3; P.append($$, $1); } ;
sql_condition: sql_and_list { P.reduced(258); $$ = P.node(K("list_or"), $1, {$1}); } ;
sql_and_list: sql_logical_factor AND sql_and_list { P.reduced(259); $$ = $3; P.append($$, $1); } ;
sql_and_list: sql_logical_factor { P.reduced(260); $$ = P.node(K("list_and"), $1, {$1}); } ;
opt_escape: ESCAPE QUOTED { P.reduced(261); $$ = P.leaf(K("opt_escape"), $2); $$.yyString = $2.yyString; $$.yykey = $2.yykey; } ;
opt_escape: %empty { P.reduced(262); $$ = P.leaf(K("empty"), $0); } ;
sql_logical_factor: sql_operand relation_op sql_operand { P.reduced(263); $$ = P.node(K("sequence"), $3, {$1, $2, $3}); } ;
sql_logical_factor: sql_operand opt_not IN in_operand { P.reduced(264); $$ = P.node(K("logical_factor_in"), $4, {$1, $2, $4}); } ;
sql_logical_factor: sql_operand opt_not LIKE sql_expression opt_escape { P.reduced(265); $$ = P.node(K("logical_factor_like"), $5, {$1, $2, $4, $5}); } ;
sql_logical_factor: sql_operand opt_not BETWEEN sql_operand AND sql_operand { P.reduced(266); $$ = P.node(K("logical_factor_between"), $6, {$1, $2, $4, $6}); } ;
sql_logical_factor: sql_operand IS opt_not NULL { P.reduced(267); $$ = P.node(K("logical_factor_is_null"), $4, {$1, $3}); } ;
sql_logical_factor: sql_quantified_factor { P.reduced(268); $$ = $1; } ;
sql_logical_factor: "(" sql_condition ")" { P.reduced(269); $$ = P.node(K("parens"), $3, {$2}); } ;
sql_logical_factor: NOT sql_logical_factor { P.reduced(270); $$ = P.node(K("logical_factor_not"), $2, {$2}); } ;
sql_operand: sql_expression { P.reduced(271); $$ = $1; } ;
in_operand: sql_operand { P.reduced(272); $$ = $1; } ;
in_operand: subquery { P.reduced(273); $$ = $1; } ;
sql_quantified_factor: sql_operand relation_op ALL subquery { P.reduced(274); $$ = P.node(K("quantified_factor"), $4, {$1, $2, $3, $4}); } ;
sql_quantified_factor: sql_operand relation_op ANY subquery { P.reduced(275); $$ = P.node(K("quantified_factor"), $4, {$1, $2, $3, $4}); } ;
sql_quantified_factor: EXISTS subquery { P.reduced(276); $$ = P.node(K("logical_factor_exists"), $2, {$2}); } ;
sql_quantified_factor: subquery { P.reduced(277); $$ = $1; } ;
opt_not: NOT { P.reduced(278); $$ = P.leaf(K("not"), $1); } ;
opt_not: %empty { P.reduced(279); $$ = P.leaf(K("empty"), $0); } ;
sql_expression: "+" sql_additive { P.reduced(280); $$ = P.node(K("numeric_expression_unary_plus"), $2, {$2}); } ;
sql_expression: "-" sql_additive { P.reduced(281); $$ = P.node(K("numeric_expression_unary_minus"), $2, {$2}); } ;
sql_expression: sql_additive { P.reduced(282); $$ = $1; } ;
sql_additive: sql_term "+" sql_additive { P.reduced(283); $$ = P.node(K("num_expression_plus"), $3, {$1, $3}); } ;
sql_additive: sql_term "-" sql_additive { P.reduced(284); $$ = P.node(K("num_expression_minus"), $3, {$1, $3}); } ;
sql_additive: sql_term { P.reduced(285); $$ = $1; } ;
sql_term: sql_concatenation "*" sql_term { P.reduced(286); $$ = P.node(K("num_expression_mul"), $3, {$1, $3}); } ;
sql_term: sql_concatenation "/" sql_term { P.reduced(287); $$ = P.node(K("num_expression_div"), $3, {$1, $3}); } ;
sql_term: sql_concatenation { P.reduced(288); $$ = $1; } ;
sql_concatenation: sql_factor "||" sql_concatenation { P.reduced(289); $$ = P.node(K("plsql_expression_barbar"), $3, {$1, $3}); } ;
sql_concatenation: sql_factor { P.reduced(290); $$ = $1; } ;
sql_expression_parens: "(" sql_expression_list ")" { P.reduced(291); $$ = P.node(K("parens"), $3, {$2}); } ;
sql_factor: sql_constant { P.reduced(292); $$ = $1; } ;
sql_factor: sql_expression_parens { P.reduced(293); $$ = $1; } ;
sql_factor: qualified_name "(" "*" ")" { P.reduced(294); $$ = P.node(K("function_call_asterisk"), $4, {$1}); } ;
sql_factor: qualified_name "(" ALL sql_expression ")" { P.reduced(295); $$ = P.node(K("function_call_all"), $5, {$1, $4}); } ;
sql_factor: qualified_name "(" DISTINCT sql_expression ")" { P.reduced(296); $$ = P.node(K("function_call_distinct"), $5, {$1, $4}); } ;
sql_factor: qualified_name "(" sql_expression_list ")" { P.reduced(297); $$ = P.node(K("function_call"), $4, {$1, $3}); } ;
sql_factor: qualified_name "(" "+" ")" { P.reduced(298); $$ = P.node(K("function_call_plus"), $4, {$1}); } ;
sql_factor: assignment_target { P.reduced(299); $$ = $1; } ;
sql_constant: NUMLIT { P.reduced(300); $$ = P.node(K("number"), $1, {$1}); $$.yykey = $1.yykey; } ;
sql_constant: NULL { P.reduced(301); $$ = P.leaf(K("null"), $1); } ;
sql_constant: TRUE { P.reduced(302); $$ = P.leaf(K("true"), $1); } ;
sql_constant: FALSE { P.reduced(303); $$ = P.leaf(K("false"), $1); } ;
opt_column_list: "(" column_name_list ")" { P.reduced(304); $$ = P.node(K("parens"), $3, {$2}); } ;
opt_column_list: %empty { P.reduced(305); $$ = P.leaf(K("empty"), $0); } ;
insert_command: INSERT INTO insert_table_list opt_column_list VALUES sql_expression_parens opt_returning_clause { P.reduced(306); $$ = P.node(K("insert_command_values"), $7, {$3, $4, $6, $7}); } ;
insert_command: INSERT INTO insert_table_list opt_column_list select_statement { P.reduced(307); $$ = P.node(K("insert_command_select"), $5, {$3, $4, $5}); } ;
update_command: UPDATE table_reference_list SET set_list opt_where_clause { P.reduced(308); $$ = P.node(K("update_command_set"), $5, {$2, $4, $5}); } ;
update_command: UPDATE table_reference_list SET sql_expression_parens "=" subquery opt_where_clause { P.reduced(309); $$ = P.node(K("update_command_subquery"), $7, {$2, $4, $6, $7}); } ;
set_list: assignment_target "=" sql_expression "," set_list { P.reduced(310); $$ = $5; P.append($$, $1); P.append($$, $3); } ;
set_list: assignment_target "=" subquery "," set_list { P.reduced(311); $$ = $5; P.append($$, $1); P.append($$, $3); } ;
set_list: assignment_target "=" sql_expression { P.reduced(312); $$ = P.node(K("list_set"), $3, {$1, $3}); } ;
set_list: assignment_target "=" subquery { P.reduced(313); $$ = P.node(K("list_set"), $3, {$1, $3}); } ;
opt_connect_clause: START WITH sql_condition CONNECT BY sql_condition { P.reduced(314); $$ = P.node(K("connect_clause_start_with"), $6, {$3, $6}); } ;
opt_connect_clause: CONNECT BY sql_condition { P.reduced(315); $$ = P.node(K("connect_clause"), $3, {$3}); } ;
opt_connect_clause: %empty { P.reduced(316); $$ = P.leaf(K("empty"), $0); } ;
select_list: "*" { P.reduced(317); $$ = P.leaf(K("asterisk"), $1); } ;
select_list: select_column_list { P.reduced(318); $$ = $1; } ;
opt_alias: alias_clause { P.reduced(319); $$ = $1; } ;
opt_alias: %empty { P.reduced(320); $$ = P.leaf(K("empty"), $0); } ;
select_column_list: sql_expression opt_alias "," select_column_list { P.reduced(321); $$ = $4; P.append($$, $1); P.append($$, $2); } ;
select_column_list: subquery opt_alias "," select_column_list { P.reduced(322); $$ = $4; P.append($$, $1); P.append($$, $2); } ;
select_column_list: sql_expression opt_alias { P.reduced(323); $$ = P.node(K("list_columns"), $2, {$1, $2}); } ;
select_column_list: subquery opt_alias { P.reduced(324); $$ = P.node(K("list_columns"), $2, {$1, $2}); } ;
delete_command: DELETE from_clause opt_where_clause opt_returning_clause { P.reduced(325); $$ = P.node(K("delete_command"), $4, {$2, $3, $4}); } ;
opt_returning_clause: RETURNING sql_expression_list opt_into_clause { P.reduced(326); $$ = P.worded(P.node(K("returning"), $3, {$2, $3}), $1); } ;
opt_returning_clause: RETURN sql_expression_list opt_into_clause { P.reduced(327); $$ = P.worded(P.node(K("returning"), $3, {$2, $3}), $1); } ;
opt_returning_clause: %empty { P.reduced(328); $$ = P.leaf(K("empty"), $0); } ;
command: sql_command { P.reduced(329); $$ = $1; } ;
command: go { P.reduced(330); $$ = $1; } ;
sql_command: dml_command { P.reduced(331); $$ = $1; } ;
sql_command: transaction_command { P.reduced(332); $$ = $1; } ;
sql_command: ddl_command { P.reduced(333); $$ = $1; } ;
dml_command: select_statement { P.reduced(334); $$ = $1; } ;
dml_command: insert_command { P.reduced(335); $$ = $1; } ;
dml_command: update_command { P.reduced(336); $$ = $1; } ;
dml_command: delete_command { P.reduced(337); $$ = $1; } ;
dml_command: set_transaction_command { P.reduced(338); $$ = $1; } ;
transaction_command: close_statement { P.reduced(339); $$ = $1; } ;
transaction_command: commit_statement { P.reduced(340); $$ = $1; } ;
transaction_command: fetch_statement { P.reduced(341); $$ = $1; } ;
transaction_command: lock_table_statement { P.reduced(342); $$ = $1; } ;
transaction_command: open_statement { P.reduced(343); $$ = $1; } ;
transaction_command: rollback_statement { P.reduced(344); $$ = $1; } ;
transaction_command: savepoint_statement { P.reduced(345); $$ = $1; } ;
datatype: BINARY_INTEGER { P.reduced(346); $$ = P.leaf(K("datatype_binary_integer"), $1); } ;
datatype: NATURAL { P.reduced(347); $$ = P.leaf(K("datatype_natural"), $1); } ;
datatype: POSITIVE { P.reduced(348); $$ = P.leaf(K("datatype_positive"), $1); } ;
datatype: NUMBER "(" NUMLIT "," NUMLIT ")" { P.reduced(349); $$ = P.node(K("datatype_number"), $6, {$3, $5}); } ;
datatype: NUMBER "(" NUMLIT ")" { P.reduced(350); $$ = P.node(K("datatype_number"), $4, {$3}); } ;
datatype: NUMBER { P.reduced(351); $$ = P.leaf(K("datatype_number"), $1); } ;
datatype: CHAR "(" NUMLIT ")" { P.reduced(352); $$ = P.node(K("datatype_char"), $4, {$3}); } ;
datatype: CHAR { P.reduced(353); $$ = P.leaf(K("datatype_char"), $1); } ;
datatype: LONG RAW { P.reduced(354); $$ = P.leaf(K("datatype_long_raw"), $2); } ;
datatype: LONG { P.reduced(355); $$ = P.leaf(K("datatype_long"), $1); } ;
datatype: RAW { P.reduced(356); $$ = P.leaf(K("datatype_raw"), $1); } ;
datatype: BOOLEAN { P.reduced(357); $$ = P.leaf(K("datatype_boolean"), $1); } ;
datatype: DATE { P.reduced(358); $$ = P.leaf(K("datatype_date"), $1); } ;
datatype: SMALLINT { P.reduced(359); $$ = P.leaf(K("datatype_smallint"), $1); } ;
datatype: REAL { P.reduced(360); $$ = P.leaf(K("datatype_real"), $1); } ;
datatype: NUMERIC { P.reduced(361); $$ = P.leaf(K("datatype_numeric"), $1); } ;
datatype: INT { P.reduced(362); $$ = P.leaf(K("datatype_int"), $1); } ;
datatype: INTEGER { P.reduced(363); $$ = P.leaf(K("datatype_integer"), $1); } ;
datatype: DOUBLE PRECISION { P.reduced(364); $$ = P.leaf(K("datatype_double_precision"), $2); } ;
datatype: DECIMAL { P.reduced(365); $$ = P.leaf(K("datatype_decimal"), $1); } ;
datatype: DEC { P.reduced(366); $$ = P.leaf(K("datatype_dec"), $1); } ;
datatype: VARCHAR2 "(" NUMLIT ")" { P.reduced(367); $$ = P.node(K("datatype_varchar2"), $4, {$3}); } ;
datatype: VARCHAR2 { P.reduced(368); $$ = P.leaf(K("datatype_varchar2"), $1); } ;
datatype: VARCHAR "(" NUMLIT ")" { P.reduced(369); $$ = P.node(K("datatype_varchar"), $4, {$3}); } ;
datatype: VARCHAR { P.reduced(370); $$ = P.leaf(K("datatype_varchar"), $1); } ;
datatype: CHARACTER "(" NUMLIT ")" { P.reduced(371); $$ = P.node(K("datatype_character"), $4, {$3}); } ;
datatype: CHARACTER { P.reduced(372); $$ = P.leaf(K("datatype_character"), $1); } ;
datatype: MLSLABEL { P.reduced(373); $$ = P.leaf(K("datatype_mlslabel"), $1); } ;
datatype: PLS_INTEGER { P.reduced(374); $$ = P.leaf(K("datatype_pls_integer"), $1); } ;
datatype: BLOB { P.reduced(375); $$ = P.leaf(K("datatype_blob"), $1); } ;
datatype: TIMESTAMP "(" NUMLIT ")" { P.reduced(376); $$ = P.node(K("datatype_timestamp"), $4, {$3}); } ;
datatype: NCHAR "(" NUMLIT ")" { P.reduced(377); $$ = P.node(K("datatype_nchar"), $4, {$3}); } ;
datatype: NVARCHAR2 "(" NUMLIT ")" { P.reduced(378); $$ = P.node(K("datatype_nvarchar2"), $4, {$3}); } ;
datatype: TIMESTAMP { P.reduced(379); $$ = P.leaf(K("datatype_timestamp"), $1); } ;
datatype: NCHAR { P.reduced(380); $$ = P.leaf(K("datatype_nchar"), $1); } ;
datatype: NVARCHAR2 { P.reduced(381); $$ = P.leaf(K("datatype_nvarchar2"), $1); } ;
datatype: XMLTYPE { P.reduced(382); $$ = P.leaf(K("datatype_xmltype"), $1); } ;
goto_statement: GOTO label_name { P.reduced(383); $$ = P.node(K("goto_statement"), $2, {$2}); } ;
label_name: simple_name { P.reduced(384); $$ = $1; } ;
opt_when_clause: WHEN plsql_condition { P.reduced(385); $$ = P.node(K("opt_when_clause"), $2, {$2}); } ;
opt_when_clause: %empty { P.reduced(386); $$ = P.leaf(K("empty"), $0); } ;
exit_statement: EXIT label_name opt_when_clause { P.reduced(387); $$ = P.node(K("exit_statement"), $3, {$2, $3}); } ;
exit_statement: EXIT opt_when_clause { P.reduced(388); $$ = P.node(K("exit_statement"), $2, {$2}); } ;
opt_cursor_loop_arguments: "(" plsql_expression_list ")" { P.reduced(389); $$ = P.node(K("parens"), $3, {$2}); } ;
opt_cursor_loop_arguments: "(" select_expression ")" { P.reduced(390); $$ = P.node(K("parens"), $3, {$2}); } ;
opt_cursor_loop_arguments: %empty { P.reduced(391); $$ = P.leaf(K("empty"), $0); } ;
cursor_loop_param: simple_name IN simple_name opt_cursor_loop_arguments { P.reduced(392); $$ = P.node(K("cursor_loop_param"), $4, {$1, $3, $4}); } ;
opt_label: simple_name { P.reduced(393); $$ = $1; } ;
opt_label: %empty { P.reduced(394); $$ = P.leaf(K("empty"), $0); } ;
loop_statement: opt_label WHILE plsql_condition LOOP statement_list END LOOP opt_label { P.reduced(395); $$ = P.node(K("loop_statement_while"), $8, {$1, $3, $5, $8}); } ;
loop_statement: opt_label FOR cursor_loop_param LOOP statement_list END LOOP opt_label { P.reduced(396); $$ = P.node(K("loop_statement_for"), $8, {$1, $3, $5, $8}); } ;
loop_statement: opt_label FOR numeric_loop_param LOOP statement_list END LOOP opt_label { P.reduced(397); $$ = P.node(K("loop_statement_for"), $8, {$1, $3, $5, $8}); } ;
loop_statement: opt_label LOOP statement_list END LOOP opt_label { P.reduced(398); $$ = P.node(K("loop_statement"), $6, {$1, $3, $6}); } ;
numeric_loop_param: simple_name IN REVERSE NUMLIT ".." plsql_signed { P.reduced(399); $$ = P.node(K("numeric_loop_param_reverse"), $6, {$1, P.retag($4, K("number")), $6}); } ;
numeric_loop_param: simple_name IN NUMLIT ".." plsql_signed { P.reduced(400); $$ = P.node(K("numeric_loop_param"), $5, {$1, P.retag($3, K("number")), $5}); } ;
numeric_loop_param: simple_name IN REVERSE qualified_name ".." qualified_name { P.reduced(401); $$ = P.node(K("numeric_loop_param_reverse"), $6, {$1, $4, $6}); } ;
numeric_loop_param: simple_name IN qualified_name ".." qualified_name { P.reduced(402); $$ = P.node(K("numeric_loop_param"), $5, {$1, $3, $5}); } ;
elsif_part: ELSIF plsql_condition THEN statement_list elsif_part { P.reduced(403); $$ = P.node(K("elsif_seq"), $5, {$2, $4, $5}); } ;
elsif_part: %empty { P.reduced(404); $$ = P.leaf(K("empty"), $0); } ;
if_statement: IF plsql_condition THEN statement_list elsif_part ELSE statement_list END IF { P.reduced(405); $$ = P.node(K("if_statement_with_else"), $9, {$2, $4, $5, $7}); } ;
if_statement: IF plsql_condition THEN statement_list elsif_part END IF { P.reduced(406); $$ = P.node(K("if_statement"), $7, {$2, $4, $5}); } ;
cursor_declaration: CURSOR simple_name opt_cursor_arguments is_or_as select_statement semicolon { P.reduced(407); $$ = P.node(K("cursor_declaration"), $6, {$2, $3, $4, $5, $6}); } ;
declaration: variable_declaration { P.reduced(408); $$ = $1; } ;
declaration: cursor_declaration { P.reduced(409); $$ = $1; $$.length = 0; $$.skip = 0; } ;
declaration: subtype_declaration { P.reduced(410); $$ = $1; $$.length = 0; $$.skip = 0; } ;
declaration: exception_declaration { P.reduced(411); $$ = $1; } ;
declaration: exception_pragma { P.reduced(412); $$ = $1; $$.length = 0; $$.skip = 0; } ;
declaration: record_declaration { P.reduced(413); $$ = $1; $$.length = 0; $$.skip = 0; } ;
declaration: table_declaration { P.reduced(414); $$ = $1; } ;
declaration: ref_cursor_declaration { P.reduced(415); $$ = $1; $$.length = 0; $$.skip = 0; } ;
opt_not_null: NOT NULL { P.reduced(416); $$ = P.leaf(K("not_null"), $2); } ;
opt_not_null: %empty { P.reduced(417); $$ = P.leaf(K("empty"), $0); } ;
ref_cursor_declaration: TYPE qualified_name IS REF CURSOR opt_return_type terminator { P.reduced(418); $$ = P.node(K("ref_cursor_declaration"), $7, {$2, $6, $7}); } ;
opt_initial_value: ":=" plsql_condition { P.reduced(419); $$ = P.node(K("opt_variable_declaration_assignment"), $2, {$2}); } ;
opt_initial_value: DEFAULT plsql_condition { P.reduced(420); $$ = P.node(K("opt_variable_declaration_default"), $2, {$2}); } ;
opt_initial_value: %empty { P.reduced(421); $$ = P.leaf(K("empty"), $0); } ;
variable_declaration: simple_name CONSTANT type_spec opt_not_null opt_initial_value opt_semicolon { P.reduced(422); $$ = P.node(K("variable_declaration_constant"), $6, {$1, $3, $4, $5, $6}); $$.length = $1.length; $$.skip = 9; } ;
variable_declaration: simple_name type_spec opt_not_null opt_initial_value opt_semicolon { P.reduced(423); $$ = P.node(K("variable_declaration"), $5, {$1, $2, $3, $4, $5}); $$.length = $1.length; $$.skip = 0; } ;
type_spec: datatype { P.reduced(424); $$ = $1; } ;
type_spec: qualified_name "%" TYPE { P.reduced(425); $$ = P.node(K("type_spec_type"), $3, {$1}); } ;
type_spec: qualified_name "%" ROW { P.reduced(426); $$ = P.node(K("type_spec_row"), $3, {$1}); } ;
type_spec: qualified_name "%" ROWTYPE { P.reduced(427); $$ = P.node(K("type_spec_rowtype"), $3, {$1}); } ;
subtype_declaration: SUBTYPE simple_name IS type_spec terminator { P.reduced(428); $$ = P.node(K("subtype_declaration"), $5, {$2, $4, $5}); } ;
exception_declaration: simple_name EXCEPTION opt_semicolon { P.reduced(429); $$ = P.node(K("exception_declaration"), $3, {$1, $3}); $$.length = $1.length; } ;
exception_pragma: PRAGMA EXCEPTION_INIT sql_expression_parens opt_semicolon { P.reduced(430); $$ = P.node(K("exception_pragma"), $4, {$3, $4}); } ;
record_declaration: TYPE qualified_name IS RECORD sql_expression_parens terminator { P.reduced(431); $$ = P.node(K("record_declaration"), $6, {$2, $5, $6}); } ;
table_declaration: table_type_declaration { P.reduced(432); $$ = $1; $$.length = 0; $$.skip = 0; } ;
table_declaration: table_variable_declaration { P.reduced(433); $$ = $1; } ;
table_type_declaration: TYPE qualified_name IS TABLE OF qualified_name INDEX BY BINARY_INTEGER terminator { P.reduced(434); $$ = P.node(K("table_type_dec"), $10, {$2, $6, $10}); } ;
table_type_declaration: TYPE qualified_name IS TABLE OF datatype INDEX BY BINARY_INTEGER terminator { P.reduced(435); $$ = P.node(K("table_type_dec"), $10, {$2, $6, $10}); } ;
table_variable_declaration: simple_name qualified_name opt_semicolon { P.reduced(436); $$ = P.node(K("table_var_dec"), $3, {$1, $2, $3}); $$.length = $1.length; } ;
create_prefix: CREATE OR REPLACE { P.reduced(437); $$ = P.leaf(K("create_or_replace"), $3); } ;
create_prefix: CREATE { P.reduced(438); $$ = P.leaf(K("create"), $1); } ;
argument_declaration_list: argument_declaration "," argument_declaration_list { P.reduced(439); $$ = $3; P.append($$, $1); $$.length = std::max($3.length, $1.length); $$.skip = std::max($3.skip, $1.skip); } ;
argument_declaration_list: argument_declaration { P.reduced(440); $$ = P.node(K("list_comma"), $1, {$1}); $$.length = $1.length; $$.skip = $1.skip; } ;
opt_argument_default: ":=" sql_expression { P.reduced(441); $$ = P.node(K("argument_default_with_assignment"), $2, {$2}); } ;
opt_argument_default: DEFAULT sql_expression { P.reduced(442); $$ = P.node(K("argument_default"), $2, {$2}); } ;
opt_argument_default: %empty { P.reduced(443); $$ = P.leaf(K("empty"), $0); } ;
argument_declaration: simple_name IN type_spec opt_argument_default { P.reduced(444); $$ = P.node(K("argument_in"), $4, {$1, $3, $4}); $$.length = $1.length; $$.skip = 3; } ;
argument_declaration: simple_name IN qualified_name opt_argument_default { P.reduced(445); $$ = P.node(K("argument_in"), $4, {$1, $3, $4}); $$.length = $1.length; $$.skip = 3; } ;
argument_declaration: simple_name OUT type_spec opt_argument_default { P.reduced(446); $$ = P.node(K("argument_out"), $4, {$1, $3, $4}); $$.length = $1.length; $$.skip = 4; } ;
argument_declaration: simple_name OUT qualified_name opt_argument_default { P.reduced(447); $$ = P.node(K("argument_out"), $4, {$1, $3, $4}); $$.length = $1.length; $$.skip = 4; } ;
argument_declaration: simple_name OUT NOCOPY type_spec opt_argument_default { P.reduced(448); $$ = P.node(K("argument_out_nocopy"), $5, {$1, $4, $5}); $$.length = $1.length; $$.skip = 11; } ;
argument_declaration: simple_name OUT NOCOPY qualified_name opt_argument_default { P.reduced(449); $$ = P.node(K("argument_out_nocopy"), $5, {$1, $4, $5}); $$.length = $1.length; $$.skip = 11; } ;
argument_declaration: simple_name INOUT type_spec opt_argument_default { P.reduced(450); $$ = P.node(K("argument_in_out"), $4, {$1, $3, $4}); $$.length = $1.length; $$.skip = 7; } ;
argument_declaration: simple_name INOUT qualified_name opt_argument_default { P.reduced(451); $$ = P.node(K("argument_in_out"), $4, {$1, $3, $4}); $$.length = $1.length; $$.skip = 7; } ;
argument_declaration: simple_name INOUT NOCOPY type_spec opt_argument_default { P.reduced(452); $$ = P.node(K("argument_in_out_nocopy"), $5, {$1, $4, $5}); $$.length = $1.length; $$.skip = 14; } ;
argument_declaration: simple_name INOUT NOCOPY qualified_name opt_argument_default { P.reduced(453); $$ = P.node(K("argument_in_out_nocopy"), $5, {$1, $4, $5}); $$.length = $1.length; $$.skip = 14; } ;
argument_declaration: simple_name IN OUT type_spec opt_argument_default { P.reduced(454); $$ = P.node(K("argument_in_out"), $5, {$1, $4, $5}); $$.length = $1.length; $$.skip = 7; } ;
argument_declaration: simple_name IN OUT qualified_name opt_argument_default { P.reduced(455); $$ = P.node(K("argument_in_out"), $5, {$1, $4, $5}); $$.length = $1.length; $$.skip = 7; } ;
argument_declaration: simple_name IN OUT NOCOPY type_spec opt_argument_default { P.reduced(456); $$ = P.node(K("argument_in_out_nocopy"), $6, {$1, $5, $6}); $$.length = $1.length; $$.skip = 14; } ;
argument_declaration: simple_name IN OUT NOCOPY qualified_name opt_argument_default { P.reduced(457); $$ = P.node(K("argument_in_out_nocopy"), $6, {$1, $5, $6}); $$.length = $1.length; $$.skip = 14; } ;
argument_declaration: simple_name type_spec opt_argument_default { P.reduced(458); $$ = P.node(K("argument"), $3, {$1, $2, $3}); $$.length = $1.length; $$.skip = 0; } ;
argument_declaration: simple_name qualified_name opt_argument_default { P.reduced(459); $$ = P.node(K("argument"), $3, {$1, $2, $3}); $$.length = $1.length; $$.skip = 0; } ;
opt_argument_list: "(" argument_declaration_list ")" { P.reduced(460); $$ = P.node(K("argument_list"), $3, {$2}); $$.length = $2.length; $$.skip = $2.skip; } ;
opt_argument_list: %empty { P.reduced(461); $$ = P.leaf(K("empty"), $0); } ;
opt_return_type: RETURN type_spec { P.reduced(462); $$ = P.worded(P.node(K("opt_return"), $2, {$2}), $1); } ;
opt_return_type: RETURN qualified_name { P.reduced(463); $$ = P.worded(P.node(K("opt_return"), $2, {$2}), $1); } ;
opt_return_type: %empty { P.reduced(464); $$ = P.leaf(K("empty"), $0); } ;
is_or_as: IS { P.reduced(465); $$ = P.leaf(K("is"), $1); } ;
is_or_as: AS { P.reduced(466); $$ = P.leaf(K("as"), $1); } ;
declaration_list: declaration declaration_list { P.reduced(467); $$ = $2; P.append($$, $1); $$.length = std::max($2.length, $1.length); $$.skip = std::max($2.skip, $1.skip); } ;
declaration_list: %empty { P.reduced(468); $$ = P.node(K("list_declarations"), $0, {}); $$.length = 0; $$.skip = 0; } ;
opt_declare_part: DECLARE declaration_list { P.reduced(469); $$ = P.node(K("opt_declarations"), $2, {$2}); } ;
opt_declare_part: declaration_list { P.reduced(470); $$ = $1; } ;
opt_body: begin_keyword statement_list opt_exception_part { P.reduced(471); $$ = P.node(K("opt_body"), $3, {$1, $2, $3}); } ;
opt_body: %empty { P.reduced(472); $$ = P.leaf(K("empty"), $0); } ;
opt_exception_part: EXCEPTION exception_handler_list { P.reduced(473); $$ = P.node(K("opt_exceptions"), $2, {$2}); } ;
opt_exception_part: %empty { P.reduced(474); $$ = P.leaf(K("empty"), $0); } ;
opt_end_name: qualified_name { P.reduced(475); $$ = $1; } ;
opt_end_name: %empty { P.reduced(476); $$ = P.leaf(K("empty"), $0); } ;
opt_go: go { P.reduced(477); $$ = $1; } ;
opt_go: %empty { P.reduced(478); $$ = P.leaf(K("empty"), $0); } ;
procedure_body: create_prefix PROCEDURE qualified_name opt_argument_list opt_return_type is_or_as opt_declare_part opt_body END opt_end_name semicolon opt_go { P.reduced(479); $$ = P.node(K("procedure_body_with_start"), $12, {$1, $3, $4, $5, $6, $7, $8, $10, $11, $12}); } ;
procedure_body: PROCEDURE qualified_name opt_argument_list opt_return_type is_or_as opt_declare_part opt_body END opt_end_name semicolon opt_go { P.reduced(480); $$ = P.node(K("procedure_body"), $11, {$2, $3, $4, $5, $6, $7, $9, $10, $11}); } ;
exception_handler_list: exception_handler exception_handler_list { P.reduced(481); $$ = $2; P.append($$, $1); } ;
exception_handler_list: %empty { P.reduced(482); $$ = P.node(K("list"), $0, {}); } ;
exception_handler: WHEN exception_name_list THEN statement_list { P.reduced(483); $$ = P.node(K("exception_handler"), $4, {$2, $4}); } ;
exception_name_list: qualified_name OR exception_name_list { P.reduced(484); $$ = $3; P.append($$, $1); } ;
exception_name_list: qualified_name { P.reduced(485); $$ = P.node(K("list_or"), $1, {$1}); } ;
function_body: create_prefix FUNCTION qualified_name opt_argument_list opt_return_type is_or_as opt_declare_part opt_body END opt_end_name semicolon opt_go { P.reduced(486); $$ = P.node(K("function_body_with_start"), $12, {$1, $3, $4, $5, $6, $7, $8, $10, $11, $12}); } ;
function_body: FUNCTION qualified_name opt_argument_list opt_return_type is_or_as opt_declare_part opt_body END opt_end_name semicolon opt_go { P.reduced(487); $$ = P.node(K("function_body"), $11, {$2, $3, $4, $5, $6, $7, $9, $10, $11}); } ;
procedure_spec: PROCEDURE qualified_name opt_argument_list terminator { P.reduced(488); $$ = P.node(K("procedure_spec"), $4, {$2, $3, $4}); } ;
function_spec: FUNCTION qualified_name opt_argument_list opt_return_type terminator { P.reduced(489); $$ = P.node(K("function_spec"), $5, {$2, $3, $4, $5}); } ;
package_unit: create_prefix package_body { P.reduced(490); $$ = P.node(K("sequence"), $2, {$1, $2}); } ;
package_item_list: package_item package_item_list { P.reduced(491); $$ = $2; P.append($$, $1); $$.length = std::max($2.length, $1.length); $$.skip = std::max($2.skip, $1.skip); } ;
package_item_list: %empty { P.reduced(492); $$ = P.node(K("list_declarations"), $0, {}); $$.length = 0; $$.skip = 0; } ;
package_item: variable_declaration { P.reduced(493); $$ = $1; } ;
package_item: subtype_declaration { P.reduced(494); $$ = $1; $$.length = 0; $$.skip = 0; } ;
package_item: cursor_declaration { P.reduced(495); $$ = $1; $$.length = 0; $$.skip = 0; } ;
package_item: cursor_spec { P.reduced(496); $$ = $1; $$.length = 0; $$.skip = 0; } ;
package_item: exception_declaration { P.reduced(497); $$ = $1; } ;
package_item: exception_pragma { P.reduced(498); $$ = $1; $$.length = 0; $$.skip = 0; } ;
package_item: record_declaration { P.reduced(499); $$ = $1; $$.length = 0; $$.skip = 0; } ;
package_item: table_declaration { P.reduced(500); $$ = $1; } ;
package_item: ref_cursor_declaration { P.reduced(501); $$ = $1; $$.length = 0; $$.skip = 0; } ;
package_item: procedure_spec { P.reduced(502); $$ = $1; $$.length = 0; $$.skip = 0; } ;
package_item: function_spec { P.reduced(503); $$ = $1; $$.length = 0; $$.skip = 0; } ;
package_item: procedure_body { P.reduced(504); $$ = $1; $$.length = 0; $$.skip = 0; } ;
package_item: function_body { P.reduced(505); $$ = $1; $$.length = 0; $$.skip = 0; } ;
package_body: PACKAGE BODY qualified_name is_or_as package_item_list opt_body END opt_end_name { P.reduced(506); $$ = P.node(K("package_body_with_body"), $8, {$3, $4, $5, $6, $8}); } ;
package_body: PACKAGE qualified_name is_or_as package_item_list opt_body END opt_end_name { P.reduced(507); $$ = P.node(K("package_body"), $7, {$2, $3, $4, $5, $7}); } ;
cursor_spec: CURSOR simple_name opt_parameter_list opt_return_type terminator { P.reduced(508); $$ = P.node(K("cursor_spec"), $5, {$2, $3, $4, $5}); } ;
opt_parameter_list: "(" parameter_list ")" { P.reduced(509); $$ = P.node(K("opt_parameter_list"), $3, {$2}); $$.length = $2.length; } ;
opt_parameter_list: %empty { P.reduced(510); $$ = P.leaf(K("empty"), $0); } ;
parameter_list: parameter "," parameter_list { P.reduced(511); $$ = $3; P.append($$, $1); $$.length = std::max($3.length, $1.length); } ;
parameter_list: parameter { P.reduced(512); $$ = P.node(K("list_comma"), $1, {$1}); $$.length = $1.length; } ;
parameter: qualified_name type_spec { P.reduced(513); $$ = P.node(K("parameter"), $2, {$1, $2}); $$.length = $1.length; } ;
assignment_statement: assignment_target ":=" plsql_condition { P.reduced(514); $$ = P.node(K("assignment_statement"), $3, {$1, $3}); $$.length = $1.length; } ;
assignment_target: qualified_name { P.reduced(515); $$ = $1; } ;
assignment_target: ":" qualified_name { P.reduced(516); $$ = P.node(K("object_colon"), $2, {$2}); $$.length = $2.length + 1; } ;
plsql_call: qualified_name "(" plsql_expression_list ")" { P.reduced(517); $$ = P.node(K("function_call"), $4, {$1, $3}); } ;
begin_block: begin_keyword statement_list opt_exception_part END { P.reduced(518); $$ = P.node(K("begin_block"), $4, {$1, $2, $3}); } ;
ddl_command: create_table { P.reduced(519); $$ = $1; } ;
ddl_command: create_view { P.reduced(520); $$ = $1; } ;
ddl_command: alter_table { P.reduced(521); $$ = $1; } ;
ddl_command: comment_command { P.reduced(522); $$ = $1; } ;
ddl_command: create_trigger { P.reduced(523); $$ = $1; } ;
ddl_command: create_index { P.reduced(524); $$ = $1; } ;
ddl_command: create_sequence { P.reduced(525); $$ = $1; } ;
opt_index_kind: UNIQUE { P.reduced(526); $$ = P.leaf(K("unique"), $1); } ;
opt_index_kind: BITMAP { P.reduced(527); $$ = P.leaf(K("bitmap"), $1); } ;
opt_index_kind: %empty { P.reduced(528); $$ = P.leaf(K("empty"), $0); } ;
opt_sort_direction: ASC { P.reduced(529); $$ = P.leaf(K("asc"), $1); } ;
opt_sort_direction: DESC { P.reduced(530); $$ = P.leaf(K("desc"), $1); } ;
opt_sort_direction: %empty { P.reduced(531); $$ = P.leaf(K("empty"), $0); } ;
index_column: column_name opt_sort_direction { P.reduced(532); $$ = P.node(K("sequence"), $2, {$1, $2}); } ;
index_column_list: index_column "," index_column_list { P.reduced(533); $$ = $3; P.append($$, $1); } ;
index_column_list: index_column { P.reduced(534); $$ = P.node(K("list_comma"), $1, {$1}); } ;
index_target: aliased_table "(" index_column_list ")" { P.reduced(535); $$ = P.node(K("function_call"), $4, {$1, $3}); } ;
create_index: create_prefix opt_index_kind INDEX qualified_name ON index_target { P.reduced(536); $$ = P.node(K("create_index"), $6, {$1, $2, $4, $6}); } ;
create_view: create_prefix VIEW qualified_name opt_column_list is_or_as select_statement { P.reduced(537); $$ = P.node(K("create_view"), $6, {$1, $3, $4, $5, $6}); } ;
primary_key_constraint: CONSTRAINT qualified_name PRIMARY KEY opt_column_list { P.reduced(538); $$ = P.node(K("constraint_pk"), $5, {$2, $5}); } ;
foreign_key_constraint: CONSTRAINT qualified_name FOREIGN KEY opt_column_list REFERENCES qualified_name opt_column_list { P.reduced(539); $$ = P.node(K("constraint_fk"), $8, {$2, $5, $7, $8}); } ;
unique_constraint: CONSTRAINT qualified_name UNIQUE opt_column_list { P.reduced(540); $$ = P.node(K("constraint_un"), $4, {$2, $4}); } ;
check_constraint: CONSTRAINT qualified_name CHECK sql_logical_factor { P.reduced(541); $$ = P.node(K("constraint_ch"), $4, {$2, $4}); } ;
table_constraint: primary_key_constraint { P.reduced(542); $$ = $1; } ;
table_constraint: foreign_key_constraint { P.reduced(543); $$ = $1; } ;
table_constraint: unique_constraint { P.reduced(544); $$ = $1; } ;
table_constraint: check_constraint { P.reduced(545); $$ = $1; } ;
table_element_list: variable_declaration "," table_element_list { P.reduced(546); $$ = $3; P.append($$, $1); $$.length = std::max($3.length, $1.length); } ;
table_element_list: table_constraint "," table_element_list { P.reduced(547); $$ = $3; P.append($$, $1); $$.length = std::max($3.length, $1.length); } ;
table_element_list: variable_declaration { P.reduced(548); $$ = P.node(K("list_comma"), $1, {$1}); $$.length = $1.length; $$.skip = $1.skip; } ;
table_element_list: table_constraint { P.reduced(549); $$ = P.node(K("list_comma"), $1, {$1}); $$.length = $1.length; $$.skip = $1.skip; } ;
create_table: create_prefix TABLE qualified_name "(" table_element_list ")" { P.reduced(550); $$ = P.node(K("create_table"), $6, {$1, $3, $5}); } ;
alter_target: ADD table_constraint { P.reduced(551); $$ = P.node(K("alter_target_add"), $2, {$2}); } ;
alter_table: ALTER TABLE qualified_name alter_target { P.reduced(552); $$ = P.node(K("alter_table"), $4, {$3, $4}); } ;
comment_command: comment_on_table { P.reduced(553); $$ = $1; } ;
comment_command: comment_on_column { P.reduced(554); $$ = $1; } ;
comment_on_table: COMMENT ON TABLE qualified_name is_or_as plsql_expression { P.reduced(555); $$ = P.node(K("comment_on_table"), $6, {$4, $5, $6}); } ;
comment_on_column: COMMENT ON COLUMN qualified_name is_or_as plsql_expression { P.reduced(556); $$ = P.node(K("comment_on_column"), $6, {$4, $5, $6}); } ;
trigger_timing: BEFORE { P.reduced(557); $$ = P.leaf(K("before"), $1); } ;
trigger_timing: AFTER { P.reduced(558); $$ = P.leaf(K("after"), $1); } ;
trigger_timing: INSTEAD OF { P.reduced(559); $$ = P.leaf(K("instead"), $2); } ;
system_event: ALTER { P.reduced(560); $$ = P.leaf(K("alter"), $1); } ;
system_event: ANALYZE { P.reduced(561); $$ = P.leaf(K("analyze"), $1); } ;
system_event: ASSOCIATE STATISTICS { P.reduced(562); $$ = P.leaf(K("associate"), $2); } ;
system_event: AUDIT { P.reduced(563); $$ = P.leaf(K("audit"), $1); } ;
system_event: COMMENT { P.reduced(564); $$ = P.leaf(K("comment"), $1); } ;
system_event: CREATE { P.reduced(565); $$ = P.leaf(K("create"), $1); } ;
system_event: DISASSOCIATE { P.reduced(566); $$ = P.leaf(K("disassociate"), $1); } ;
system_event: STATISTICS { P.reduced(567); $$ = P.leaf(K("statistics"), $1); } ;
system_event: DROP { P.reduced(568); $$ = P.leaf(K("drop"), $1); } ;
system_event: GRANT { P.reduced(569); $$ = P.leaf(K("grant"), $1); } ;
system_event: NOAUDIT { P.reduced(570); $$ = P.leaf(K("noaudit"), $1); } ;
system_event: RENAME { P.reduced(571); $$ = P.leaf(K("rename"), $1); } ;
system_event: REVOKE { P.reduced(572); $$ = P.leaf(K("revoke"), $1); } ;
system_event: TRUNCATE { P.reduced(573); $$ = P.leaf(K("truncate"), $1); } ;
system_event: DDL { P.reduced(574); $$ = P.leaf(K("ddl"), $1); } ;
system_event: SERVERERROR { P.reduced(575); $$ = P.leaf(K("servererror"), $1); } ;
system_event: LOGON { P.reduced(576); $$ = P.leaf(K("logon"), $1); } ;
system_event: LOGOFF { P.reduced(577); $$ = P.leaf(K("logoff"), $1); } ;
system_event: STARTUP { P.reduced(578); $$ = P.leaf(K("startup"), $1); } ;
system_event: SHUTDOWN { P.reduced(579); $$ = P.leaf(K("shutdown"), $1); } ;
dml_event: DELETE { P.reduced(580); $$ = P.leaf(K("dml_delete"), $1); } ;
dml_event: INSERT { P.reduced(581); $$ = P.leaf(K("dml_insert"), $1); } ;
dml_event: UPDATE OF column_name_list { P.reduced(582); $$ = P.node(K("dml_update"), $3, {$3}); } ;
dml_event_list: dml_event OR dml_event_list { P.reduced(583); $$ = $3; P.append($$, $1); } ;
dml_event_list: dml_event { P.reduced(584); $$ = P.node(K("list_or"), $1, {$1}); } ;
system_event_list: system_event OR system_event_list { P.reduced(585); $$ = $3; P.append($$, $1); } ;
system_event_list: system_event { P.reduced(586); $$ = P.node(K("list_or"), $1, {$1}); } ;
trigger_condition: dml_event_list ON qualified_name { P.reduced(587); $$ = P.node(K("trigger_condition_on_name"), $3, {$1, $3}); } ;
trigger_condition: system_event_list ON DATABASE { P.reduced(588); $$ = P.node(K("trigger_condition_on_db"), $3, {$1}); } ;
trigger_condition: system_event_list ON qualified_name { P.reduced(589); $$ = P.node(K("trigger_condition_on_name"), $3, {$1, $3}); } ;
opt_for_each_row: FOR EACH ROW { P.reduced(590); $$ = P.leaf(K("for_each_row"), $3); } ;
opt_for_each_row: %empty { P.reduced(591); $$ = P.leaf(K("empty"), $0); } ;
create_trigger: create_prefix TRIGGER qualified_name trigger_timing trigger_condition opt_for_each_row opt_declare_part begin_block opt_end_name { P.reduced(592); $$ = P.node(K("create_trigger"), $9, {$1, $3, $4, $5, $6, $7, $8, $9}); } ;
begin_keyword: BEGIN { P.reduced(593); $$ = P.leaf(K("begin"), $1); } ;
create_sequence: create_prefix SEQUENCE qualified_name START WITH NUMLIT MINVALUE NUMLIT MAXVALUE NUMLIT INCREMENT BY NUMLIT CACHE NUMLIT { P.reduced(594); $$ = P.node(K("create_sequence"), $15, {$1, $3, $6, $8, $10, $13, $15}); } ;

%%
