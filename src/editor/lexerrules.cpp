/*
 * Builds and caches the syntax-highlighting rule sets used by the editor: two "ORACLE SQL"
 * variants, "PL/SQL", an output-pane set and "MySQL SQL". Each set has token-type names, a style
 * table, regular-expression token rules with first-character hints, and block rules that tag
 * words, open and close named ranges and add outline tree entries. The builders combine the small
 * helper functions below with the shared word lists. Block rules look styles up by name through
 * styleOf and refer to one another by name, so renaming a rule or style means updating every
 * string that mentions it. ruleSet builds each set once under a mutex and hands out shared
 * read-only pointers, and wordList exposes the raw lists by their display name.
 */
#include "lexerrules.h"

#include <QHash>
#include <QMutex>

namespace qv::lexer {

namespace {

// The word lists hold their entries as the rule sets store them: an entry with trailing blanks
// never matches a token.

// "Key words" (13 entries)
const QStringList kKeyWords = {
    QStringLiteral("create"), QStringLiteral("delete"), QStringLiteral("drop"), QStringLiteral("from"),
    QStringLiteral("group"), QStringLiteral("having"), QStringLiteral("insert"), QStringLiteral("order"),
    QStringLiteral("select"), QStringLiteral("union"), QStringLiteral("update"), QStringLiteral("values"),
    QStringLiteral("where"),
};

// "PL/SQL Reserverd" (196 entries)
const QStringList kPlSqlReserverd = {
    QStringLiteral("ALL"), QStringLiteral("ALTER"), QStringLiteral("AND"), QStringLiteral("ANY"),
    QStringLiteral("ARRAY"), QStringLiteral("AS"), QStringLiteral("ASC"), QStringLiteral("AT"),
    QStringLiteral("AUTHID"), QStringLiteral("AVG"), QStringLiteral("BEGIN"), QStringLiteral("BETWEEN"),
    QStringLiteral("BINARY_INTEGER"), QStringLiteral("BODY"), QStringLiteral("BOOLEAN"),
    QStringLiteral("BULK"), QStringLiteral("BY"), QStringLiteral("CASE"), QStringLiteral("CHAR"),
    QStringLiteral("CHAR_BASE"), QStringLiteral("CHECK"), QStringLiteral("CLOSE"), QStringLiteral("CLUSTER"),
    QStringLiteral("COALESCE"), QStringLiteral("COLLECT"), QStringLiteral("COMMENT"),
    QStringLiteral("COMMIT"), QStringLiteral("COMPRESS"), QStringLiteral("CONNECT"),
    QStringLiteral("CONSTANT"), QStringLiteral("CREATE"), QStringLiteral("CURRENT"),
    QStringLiteral("CURRVAL"), QStringLiteral("CURSOR"), QStringLiteral("DATE"), QStringLiteral("DAY"),
    QStringLiteral("DECIMAL"), QStringLiteral("DECLARE"), QStringLiteral("DEFAULT"), QStringLiteral("DELETE"),
    QStringLiteral("DELETING"), QStringLiteral("DESC"), QStringLiteral("DISTINCT"), QStringLiteral("DO"),
    QStringLiteral("DROP"), QStringLiteral("ELSE"), QStringLiteral("ELSIF"), QStringLiteral("END"),
    QStringLiteral("EXCEPTION"), QStringLiteral("EXCLUSIVE"), QStringLiteral("EXECUTE"),
    QStringLiteral("EXISTS"), QStringLiteral("EXIT"), QStringLiteral("EXTENDS"), QStringLiteral("EXTRACT"),
    QStringLiteral("FALSE"), QStringLiteral("FETCH"), QStringLiteral("FLOAT"), QStringLiteral("FOR"),
    QStringLiteral("FORALL"), QStringLiteral("FROM"), QStringLiteral("FUNCTION"), QStringLiteral("GOTO"),
    QStringLiteral("GROUP"), QStringLiteral("HAVING"), QStringLiteral("HEAP"), QStringLiteral("HOUR"),
    QStringLiteral("IF"), QStringLiteral("IMMEDIATE"), QStringLiteral("IN"), QStringLiteral("INDEX"),
    QStringLiteral("INDICATOR"), QStringLiteral("INSERT"), QStringLiteral("INSERTING"),
    QStringLiteral("INTEGER"), QStringLiteral("INTERFACE"), QStringLiteral("INTERSECT"),
    QStringLiteral("INTERVAL"), QStringLiteral("INTO"), QStringLiteral("IS"), QStringLiteral("ISOLATION"),
    QStringLiteral("JAVA"), QStringLiteral("LEVEL"), QStringLiteral("LIKE"), QStringLiteral("LIMITED"),
    QStringLiteral("LOCK"), QStringLiteral("LONG"), QStringLiteral("LOOP"), QStringLiteral("MAX"),
    QStringLiteral("MIN"), QStringLiteral("MINUS"), QStringLiteral("MINUTE"), QStringLiteral("MLSLABEL"),
    QStringLiteral("MOD"), QStringLiteral("MODE"), QStringLiteral("MONTH"), QStringLiteral("NATURAL"),
    QStringLiteral("NATURALN"), QStringLiteral("NEW"), QStringLiteral("NEXTVAL"), QStringLiteral("NOCOPY"),
    QStringLiteral("NOT"), QStringLiteral("NOWAIT"), QStringLiteral("NULL"), QStringLiteral("NULLIF"),
    QStringLiteral("NUMBER"), QStringLiteral("NUMBER_BASE"), QStringLiteral("OCIROWID"), QStringLiteral("OF"),
    QStringLiteral("ON"), QStringLiteral("OPAQUE"), QStringLiteral("OPEN"), QStringLiteral("OPERATOR"),
    QStringLiteral("OPTION"), QStringLiteral("OR"), QStringLiteral("ORDER"), QStringLiteral("ORGANIZATION"),
    QStringLiteral("OTHERS"), QStringLiteral("OUT"), QStringLiteral("PACKAGE"), QStringLiteral("PARTITION"),
    QStringLiteral("PCTFREE"), QStringLiteral("PLS_INTEGER"), QStringLiteral("POSITIVE"),
    QStringLiteral("POSITIVEN"), QStringLiteral("PRAGMA"), QStringLiteral("PRIOR"), QStringLiteral("PRIVATE"),
    QStringLiteral("PROCEDURE"), QStringLiteral("PUBLIC"), QStringLiteral("RAISE"), QStringLiteral("RANGE"),
    QStringLiteral("RAW"), QStringLiteral("REAL"), QStringLiteral("RECORD"), QStringLiteral("REF"),
    QStringLiteral("RELEASE"), QStringLiteral("RETURN"), QStringLiteral("REVERSE"),
    QStringLiteral("ROLLBACK"), QStringLiteral("ROW"), QStringLiteral("ROWID"), QStringLiteral("ROWNUM"),
    QStringLiteral("ROWTYPE"), QStringLiteral("SAVEPOINT"), QStringLiteral("SECOND"),
    QStringLiteral("SELECT"), QStringLiteral("SEPARATE"), QStringLiteral("SET"), QStringLiteral("SHARE"),
    QStringLiteral("SMALLINT"), QStringLiteral("SPACE"), QStringLiteral("SQL"), QStringLiteral("SQLCODE"),
    QStringLiteral("SQLERRM"), QStringLiteral("START"), QStringLiteral("STDDEV"), QStringLiteral("SUBTYPE"),
    QStringLiteral("SUCCESSFUL"), QStringLiteral("SUM"), QStringLiteral("SYNONYM"), QStringLiteral("SYSDATE"),
    QStringLiteral("TABLE"), QStringLiteral("THEN"), QStringLiteral("TIME"), QStringLiteral("TIMESTAMP"),
    QStringLiteral("TIMEZONE_ABBR"), QStringLiteral("TIMEZONE_HOUR"), QStringLiteral("TIMEZONE_MINUTE"),
    QStringLiteral("TIMEZONE_REGION"), QStringLiteral("TO"), QStringLiteral("TRIGGER"),
    QStringLiteral("TRUE"), QStringLiteral("TYPE"), QStringLiteral("UID"), QStringLiteral("UNION"),
    QStringLiteral("UNIQUE"), QStringLiteral("UPDATE"), QStringLiteral("UPDATEING"), QStringLiteral("USE"),
    QStringLiteral("USER"), QStringLiteral("VALIDATE"), QStringLiteral("VALUES"), QStringLiteral("VARCHAR"),
    QStringLiteral("VARCHAR2"), QStringLiteral("VARIANCE"), QStringLiteral("VIEW"), QStringLiteral("WHEN"),
    QStringLiteral("WHENEVER"), QStringLiteral("WHERE"), QStringLiteral("WHILE"), QStringLiteral("WITH"),
    QStringLiteral("WORK"), QStringLiteral("WRITE"), QStringLiteral("YEAR"), QStringLiteral("ZONE"),
};

// "SQL Functions" (208 entries)
const QStringList kSqlFunctions = {
    QStringLiteral("ABS"), QStringLiteral("ACOS"), QStringLiteral("ADD_MONTHS"), QStringLiteral("ASCII"),
    QStringLiteral("ASCIISTR"), QStringLiteral("ASIN"), QStringLiteral("ATAN"), QStringLiteral("ATAN2"),
    QStringLiteral("AVG"), QStringLiteral("AVG "), QStringLiteral("BFILENAME"), QStringLiteral("BIN_TO_NUM"),
    QStringLiteral("BITAND"), QStringLiteral("CARDINALITY"), QStringLiteral("CAST"), QStringLiteral("CEIL"),
    QStringLiteral("CHARTOROWID"), QStringLiteral("CHR"), QStringLiteral("COALESCE"),
    QStringLiteral("COLLECT"), QStringLiteral("COMPOSE"), QStringLiteral("CONCAT"), QStringLiteral("CONVERT"),
    QStringLiteral("CORR "), QStringLiteral("CORR_K"), QStringLiteral("CORR_S"), QStringLiteral("COS"),
    QStringLiteral("COSH"), QStringLiteral("COUNT "), QStringLiteral("COVAR_POP"),
    QStringLiteral("COVAR_SAMP "), QStringLiteral("CUME_DIST"), QStringLiteral("CURRENT_DATE"),
    QStringLiteral("CURRENT_TIMESTAMP"), QStringLiteral("CV"), QStringLiteral("DBTIMEZONE"),
    QStringLiteral("DECODE"), QStringLiteral("DECOMPOSE"), QStringLiteral("DENSE_RANK"),
    QStringLiteral("DEPTH"), QStringLiteral("DEREF"), QStringLiteral("DUMP"),
    QStringLiteral("EMPTY_BLOB, EMPTY_CLOB"), QStringLiteral("EXISTSNODE"), QStringLiteral("EXP"),
    QStringLiteral("EXTRACT"), QStringLiteral("EXTRACTVALUE"), QStringLiteral("FIRST"),
    QStringLiteral("FIRST_VALUE "), QStringLiteral("FLOOR"), QStringLiteral("FROM_TZ"),
    QStringLiteral("GREATEST"), QStringLiteral("GROUP_ID"), QStringLiteral("GROUPING"),
    QStringLiteral("GROUPING_ID"), QStringLiteral("HEXTORAW"), QStringLiteral("INITCAP"),
    QStringLiteral("INSTR"), QStringLiteral("ITERATION_NUMBER"), QStringLiteral("LAG"),
    QStringLiteral("LAST"), QStringLiteral("LAST_DAY"), QStringLiteral("LAST_VALUE "), QStringLiteral("LEAD"),
    QStringLiteral("LEAST"), QStringLiteral("LENGTH"), QStringLiteral("LN"), QStringLiteral("LNNVL"),
    QStringLiteral("LOCALTIMESTAMP"), QStringLiteral("LOG"), QStringLiteral("LOWER"), QStringLiteral("LPAD"),
    QStringLiteral("LTRIM"), QStringLiteral("MAKE_REF"), QStringLiteral("MAX "), QStringLiteral("MEDIAN"),
    QStringLiteral("MIN "), QStringLiteral("MOD"), QStringLiteral("MONTHS_BETWEEN"), QStringLiteral("NANVL"),
    QStringLiteral("NEW_TIME"), QStringLiteral("NEXT_DAY"), QStringLiteral("NLS_CHARSET_DECL_LEN"),
    QStringLiteral("NLS_CHARSET_ID"), QStringLiteral("NLS_CHARSET_NAME"), QStringLiteral("NLS_INITCAP"),
    QStringLiteral("NLS_LOWER"), QStringLiteral("NLS_UPPER"), QStringLiteral("NLSSORT"),
    QStringLiteral("NTILE"), QStringLiteral("NULLIF"), QStringLiteral("NUMTODSINTERVAL"),
    QStringLiteral("NUMTOYMINTERVAL"), QStringLiteral("NVL"), QStringLiteral("NVL2"),
    QStringLiteral("ORA_HASH"), QStringLiteral("PATH"), QStringLiteral("PERCENT_RANK"),
    QStringLiteral("PERCENTILE_CONT"), QStringLiteral("PERCENTILE_DISC"), QStringLiteral("POWER"),
    QStringLiteral("POWERMULTISET"), QStringLiteral("POWERMULTISET_BY_CARDINALITY"),
    QStringLiteral("PRESENTNNV"), QStringLiteral("PRESENTV"), QStringLiteral("PREVIOUS"),
    QStringLiteral("RANK"), QStringLiteral("RATIO_TO_REPORT"), QStringLiteral("RAWTOHEX"),
    QStringLiteral("RAWTONHEX"), QStringLiteral("REF"), QStringLiteral("REFTOHEX"),
    QStringLiteral("REGEXP_INSTR"), QStringLiteral("REGEXP_REPLACE"), QStringLiteral("REGEXP_SUBSTR"),
    QStringLiteral("REGR_AVGX"), QStringLiteral("REGR_AVGY"), QStringLiteral("REGR_COUNT"),
    QStringLiteral("REGR_INTERCEPT"), QStringLiteral("REGR_R2"), QStringLiteral("REGR_SLOPE"),
    QStringLiteral("REGR_SXY"), QStringLiteral("REGR_SYY"), QStringLiteral("REMAINDER"),
    QStringLiteral("ROUND"), QStringLiteral("ROUND "), QStringLiteral("ROW_NUMBER"),
    QStringLiteral("ROWIDTOCHAR"), QStringLiteral("ROWIDTONCHAR"), QStringLiteral("RPAD"),
    QStringLiteral("RTRIM"), QStringLiteral("SCN_TO_TIMESTAMP"), QStringLiteral("SESSIONTIMEZONE"),
    QStringLiteral("SET"), QStringLiteral("SIGN"), QStringLiteral("SIN"), QStringLiteral("SINH"),
    QStringLiteral("SOUNDEX"), QStringLiteral("SQRT"), QStringLiteral("STATS_BINOMIAL_TEST"),
    QStringLiteral("STATS_CROSSTAB"), QStringLiteral("STATS_F_TEST"), QStringLiteral("STATS_KS_TEST"),
    QStringLiteral("STATS_MODE"), QStringLiteral("STATS_MW_TEST"), QStringLiteral("STATS_ONE_WAY_ANOVA"),
    QStringLiteral("STATS_T_TEST_INDEP"), QStringLiteral("STATS_T_TEST_INDEPU"),
    QStringLiteral("STATS_T_TEST_ONE"), QStringLiteral("STATS_T_TEST_PAIRED"),
    QStringLiteral("STATS_WSR_TEST"), QStringLiteral("STDDEV "), QStringLiteral("STDDEV_POP "),
    QStringLiteral("STDDEV_SAMP "), QStringLiteral("SUBSTR"), QStringLiteral("SUM "),
    QStringLiteral("SYS_CONNECT_BY_PATH"), QStringLiteral("SYS_CONTEXT"), QStringLiteral("SYS_DBURIGEN"),
    QStringLiteral("SYS_EXTRACT_UTC"), QStringLiteral("SYS_GUID"), QStringLiteral("SYS_TYPEID"),
    QStringLiteral("SYS_XMLAGG"), QStringLiteral("SYS_XMLGEN"), QStringLiteral("SYSDATE"),
    QStringLiteral("SYSTIMESTAMP"), QStringLiteral("TAN"), QStringLiteral("TANH"),
    QStringLiteral("TIMESTAMP_TO_SCN"), QStringLiteral("TO_BINARY_DOUBLE"), QStringLiteral("TO_BINARY_FLOAT"),
    QStringLiteral("TO_CHAR "), QStringLiteral("TO_CLOB"), QStringLiteral("TO_DATE"),
    QStringLiteral("TO_DSINTERVAL"), QStringLiteral("TO_LOB"), QStringLiteral("TO_MULTI_BYTE"),
    QStringLiteral("TO_NCHAR "), QStringLiteral("TO_NCLOB"), QStringLiteral("TO_NUMBER"),
    QStringLiteral("TO_SINGLE_BYTE"), QStringLiteral("TO_TIMESTAMP"), QStringLiteral("TO_TIMESTAMP_TZ"),
    QStringLiteral("TO_YMINTERVAL"), QStringLiteral("TRANSLATE"), QStringLiteral("TREAT"),
    QStringLiteral("TRIM"), QStringLiteral("TRUNC "), QStringLiteral("TZ_OFFSET"), QStringLiteral("UID"),
    QStringLiteral("UNISTR"), QStringLiteral("UPDATEXML"), QStringLiteral("UPPER"), QStringLiteral("USER"),
    QStringLiteral("USERENV"), QStringLiteral("USING"), QStringLiteral("VALUE"), QStringLiteral("VAR_POP"),
    QStringLiteral("VAR_SAMP "), QStringLiteral("VARIANCE"), QStringLiteral("VSIZE"),
    QStringLiteral("WIDTH_BUCKET"), QStringLiteral("XMLAGG"), QStringLiteral("XMLCOLATTVAL"),
    QStringLiteral("XMLCONCAT"), QStringLiteral("XMLFOREST"), QStringLiteral("XMLSEQUENCE"),
    QStringLiteral("XMLTRANSFORM"),
};

// "ORACLE Reserved words" (119 entries)
const QStringList kOracleReservedWords = {
    QStringLiteral("ACCESS"), QStringLiteral("ADD"), QStringLiteral("ALL"), QStringLiteral("ALTER"),
    QStringLiteral("AND"), QStringLiteral("ANY"), QStringLiteral("AS"), QStringLiteral("ASC"),
    QStringLiteral("AUDIT"), QStringLiteral("BETWEEN"), QStringLiteral("BY"), QStringLiteral("CHAR"),
    QStringLiteral("CHECK"), QStringLiteral("CLUSTER"), QStringLiteral("COLUMN"), QStringLiteral("COMMENT"),
    QStringLiteral("COMPRESS"), QStringLiteral("CONNECT"), QStringLiteral("CONNECT_BY_ISCYCLE"),
    QStringLiteral("CONNECT_BY_ISLEAF"), QStringLiteral("CREATE"), QStringLiteral("CURRENT"),
    QStringLiteral("CURRVAL "), QStringLiteral("DATE"), QStringLiteral("DECIMAL"), QStringLiteral("DEFAULT"),
    QStringLiteral("DELETE"), QStringLiteral("DESC"), QStringLiteral("DISTINCT"), QStringLiteral("DROP"),
    QStringLiteral("ELSE"), QStringLiteral("EXCLUSIVE"), QStringLiteral("EXISTS"), QStringLiteral("FILE"),
    QStringLiteral("FLOAT"), QStringLiteral("FOR"), QStringLiteral("FROM"), QStringLiteral("GRANT"),
    QStringLiteral("GROUP"), QStringLiteral("HAVING"), QStringLiteral("IDENTIFIED"),
    QStringLiteral("IMMEDIATE"), QStringLiteral("IN"), QStringLiteral("INCREMENT"), QStringLiteral("INDEX"),
    QStringLiteral("INITIAL"), QStringLiteral("INSERT"), QStringLiteral("INTEGER"),
    QStringLiteral("INTERSECT"), QStringLiteral("INTO"), QStringLiteral("IS"), QStringLiteral("LEVEL"),
    QStringLiteral("LIKE"), QStringLiteral("LOCK"), QStringLiteral("LONG"), QStringLiteral("MAXEXTENTS"),
    QStringLiteral("MERGE"), QStringLiteral("MINUS"), QStringLiteral("MLSLABEL"), QStringLiteral("MODE"),
    QStringLiteral("MODIFY"), QStringLiteral("NEXTVAL"), QStringLiteral("NOAUDIT"),
    QStringLiteral("NOCOMPRESS"), QStringLiteral("NOT"), QStringLiteral("NOWAIT"), QStringLiteral("NULL"),
    QStringLiteral("NUMBER"), QStringLiteral("OBJECT_ID"), QStringLiteral("OBJECT_VALUE"),
    QStringLiteral("OF"), QStringLiteral("OFFLINE"), QStringLiteral("ON"), QStringLiteral("ONLINE"),
    QStringLiteral("OPTION"), QStringLiteral("OR"), QStringLiteral("ORA_ROWSCN"), QStringLiteral("ORDER"),
    QStringLiteral("PCTFREE"), QStringLiteral("PRIOR"), QStringLiteral("PRIVILEGES"),
    QStringLiteral("PUBLIC"), QStringLiteral("RAW"), QStringLiteral("RENAME"), QStringLiteral("RESOURCE"),
    QStringLiteral("REVOKE"), QStringLiteral("ROW"), QStringLiteral("ROWID"), QStringLiteral("ROWNUM"),
    QStringLiteral("ROWS"), QStringLiteral("SELECT"), QStringLiteral("SESSION"), QStringLiteral("SET"),
    QStringLiteral("SHARE"), QStringLiteral("SIZE"), QStringLiteral("SMALLINT"), QStringLiteral("START"),
    QStringLiteral("SUCCESSFUL"), QStringLiteral("SYNONYM"), QStringLiteral("SYSDATE"),
    QStringLiteral("TABLE"), QStringLiteral("TABLESPACE"), QStringLiteral("THEN"), QStringLiteral("TO"),
    QStringLiteral("TRIGGER"), QStringLiteral("UID"), QStringLiteral("UNION"), QStringLiteral("UNIQUE"),
    QStringLiteral("UPDATE"), QStringLiteral("USER"), QStringLiteral("VALIDATE"), QStringLiteral("VALUES"),
    QStringLiteral("VARCHAR"), QStringLiteral("VARCHAR2"), QStringLiteral("VIEW"), QStringLiteral("WHENEVER"),
    QStringLiteral("WHERE"), QStringLiteral("WITH"), QStringLiteral("XMLDATA"),
};

// "ORACLE datatypes" (44 entries)
const QStringList kOracleDatatypes = {
    QStringLiteral("BFILE"), QStringLiteral("BINARY_DOUBLE"), QStringLiteral("BINARY_FLOAT"),
    QStringLiteral("BINARY_INTEGER"), QStringLiteral("BLOB"), QStringLiteral("BOOLEAN"),
    QStringLiteral("BYTE"), QStringLiteral("CHAR"), QStringLiteral("CHARACTER"), QStringLiteral("CLOB"),
    QStringLiteral("DATE"), QStringLiteral("DEC"), QStringLiteral("DECIMAL"), QStringLiteral("DOUBLE "),
    QStringLiteral("FLOAT"), QStringLiteral("INT"), QStringLiteral("INTEGER"), QStringLiteral("INTERVAL"),
    QStringLiteral("LONG"), QStringLiteral("LONG RAW"), QStringLiteral("NATURAL"), QStringLiteral("NATURALN"),
    QStringLiteral("NCHAR"), QStringLiteral("NCLOB"), QStringLiteral("NUMBER"), QStringLiteral("NUMERIC"),
    QStringLiteral("NVARCHAR2"), QStringLiteral("PLS_INTEGER"), QStringLiteral("POSITIVE"),
    QStringLiteral("POSITIVEN"), QStringLiteral("PRECISION"), QStringLiteral("RAW"), QStringLiteral("REAL"),
    QStringLiteral("RECORD"), QStringLiteral("ROWID"), QStringLiteral("SIGNTYPE"), QStringLiteral("SMALLINT"),
    QStringLiteral("STRING"), QStringLiteral("TABLE"), QStringLiteral("TIMESTAMP"), QStringLiteral("UROWID"),
    QStringLiteral("VARCHAR"), QStringLiteral("VARCHAR2"), QStringLiteral("VARRAY"),
};

// "Default Oracle Packages" (22 entries)
const QStringList kDefaultOraclePackages = {
    QStringLiteral("outln_pkg"), QStringLiteral("plitblm"), QStringLiteral("raise_application_error"),
    QStringLiteral("sdo_cs"), QStringLiteral("sdo_geom"), QStringLiteral("sdo_lrs"),
    QStringLiteral("sdo_migrate"), QStringLiteral("sdo_tune"), QStringLiteral("set_transaction_use"),
    QStringLiteral("standard"), QStringLiteral("updating"), QStringLiteral("utl_coll"),
    QStringLiteral("utl_encode"), QStringLiteral("utl_file"), QStringLiteral("utl_http"),
    QStringLiteral("utl_inaddr"), QStringLiteral("utl_pg"), QStringLiteral("utl_raw"),
    QStringLiteral("utl_ref"), QStringLiteral("utl_smtp"), QStringLiteral("utl_tcp"),
    QStringLiteral("utl_url"),
};

// "Functions" (184 entries)
const QStringList kMySqlFunctions = {
    QStringLiteral("ASIN"), QStringLiteral("ATAN"), QStringLiteral("ATAN2"), QStringLiteral("BENCHMARK"),
    QStringLiteral("BIN"), QStringLiteral("BINARY"), QStringLiteral("BIT_AND"), QStringLiteral("BIT_COUNT"),
    QStringLiteral("BIT_LENGTH"), QStringLiteral("BIT_OR"), QStringLiteral("BIT_XOR"), QStringLiteral("CAST"),
    QStringLiteral("CEIL"), QStringLiteral("CEILING"), QStringLiteral("CHAR_LENGTH"),
    QStringLiteral("CHARACTER_LENGTH"), QStringLiteral("CHARSET"), QStringLiteral("COALESCE"),
    QStringLiteral("COERCIBILITY"), QStringLiteral("COLLATION"), QStringLiteral("COMPRESS"),
    QStringLiteral("CONCAT"), QStringLiteral("CONCAT_WS"), QStringLiteral("CONNECTION_ID"),
    QStringLiteral("CONV"), QStringLiteral("CONVERT_TZ"), QStringLiteral("COS"), QStringLiteral("COT"),
    QStringLiteral("CRC32"), QStringLiteral("CURDATE"), QStringLiteral("CURRENT_DATE"),
    QStringLiteral("CURRENT_TIME"), QStringLiteral("CURRENT_TIMESTAMP"), QStringLiteral("CURRENT_USER"),
    QStringLiteral("CURTIME"), QStringLiteral("DATABASE"), QStringLiteral("DATE"), QStringLiteral("DATE_ADD"),
    QStringLiteral("DATE_FORMAT"), QStringLiteral("DATE_SUB"), QStringLiteral("DATEDIFF"),
    QStringLiteral("DAY"), QStringLiteral("DAYNAME"), QStringLiteral("DAYOFMONTH"),
    QStringLiteral("DAYOFWEEK"), QStringLiteral("DAYOFYEAR"), QStringLiteral("DECODE"),
    QStringLiteral("DEFAULT"), QStringLiteral("DEGREES"), QStringLiteral("DES_DECRYPT"),
    QStringLiteral("DES_ENCRYPT"), QStringLiteral("DIV"), QStringLiteral("ELT"), QStringLiteral("ENCODE"),
    QStringLiteral("ENCRYPT"), QStringLiteral("EXP"), QStringLiteral("EXPORT_SET"), QStringLiteral("EXTRACT"),
    QStringLiteral("FIELD"), QStringLiteral("FIND_IN_SET"), QStringLiteral("FLOOR"), QStringLiteral("FORMAT"),
    QStringLiteral("FOUND_ROWS"), QStringLiteral("FROM_DAYS"), QStringLiteral("FROM_UNIXTIME"),
    QStringLiteral("GET_FORMAT"), QStringLiteral("GET_LOCK"), QStringLiteral("GREATEST"),
    QStringLiteral("GROUP_CONCAT"), QStringLiteral("HEX"), QStringLiteral("HOUR"), QStringLiteral("IFNULL"),
    QStringLiteral("INET_ATON"), QStringLiteral("INET_NTOA"), QStringLiteral("INSTR"),
    QStringLiteral("INTERVAL"), QStringLiteral("IS NULL"), QStringLiteral("IS_FREE_LOCK"),
    QStringLiteral("IS_USED_LOCK"), QStringLiteral("ISNULL"), QStringLiteral("LAST_DAY"),
    QStringLiteral("LAST_INSERT_ID"), QStringLiteral("LCASE"), QStringLiteral("LEAST"),
    QStringLiteral("LEFT"), QStringLiteral("LENGTH"), QStringLiteral("LOAD_FILE"),
    QStringLiteral("LOCALTIME"), QStringLiteral("LOCALTIMESTAMP"), QStringLiteral("LOCATE"),
    QStringLiteral("LOG"), QStringLiteral("LOG10"), QStringLiteral("LOG2"), QStringLiteral("LPAD"),
    QStringLiteral("LTRIM"), QStringLiteral("MAKE_SET"), QStringLiteral("MAKEDATE"),
    QStringLiteral("MAKETIME"), QStringLiteral("MASTER_POS_WAIT"), QStringLiteral("MD5"),
    QStringLiteral("MICROSECOND"), QStringLiteral("MID"), QStringLiteral("MINUTE"), QStringLiteral("MOD"),
    QStringLiteral("MONTH"), QStringLiteral("MONTHNAME"), QStringLiteral("NAME_CONST"), QStringLiteral("OCT"),
    QStringLiteral("OCTET_LENGTH"), QStringLiteral("OLD_PASSWORD"), QStringLiteral("PASSWORD"),
    QStringLiteral("PERIOD_ADD"), QStringLiteral("PERIOD_DIF"), QStringLiteral("PI"),
    QStringLiteral("POSITION"), QStringLiteral("POW"), QStringLiteral("POWER"), QStringLiteral("QUARTER"),
    QStringLiteral("QUOTE"), QStringLiteral("RADIANS"), QStringLiteral("RAND"), QStringLiteral("REGEXP"),
    QStringLiteral("RELEASE_LOCK"), QStringLiteral("REPLACE"), QStringLiteral("REVERSE"),
    QStringLiteral("RIGHT"), QStringLiteral("RLIKE"), QStringLiteral("ROUND"), QStringLiteral("ROW_COUNT"),
    QStringLiteral("RPAD"), QStringLiteral("RTRIM"), QStringLiteral("SCHEMA"), QStringLiteral("SEC_TO_TIME"),
    QStringLiteral("SECOND"), QStringLiteral("SESSION_USER"), QStringLiteral("SHA1"), QStringLiteral("SIGN"),
    QStringLiteral("SIN"), QStringLiteral("SLEEP"), QStringLiteral("SOUNDEX"), QStringLiteral("SOUNDS"),
    QStringLiteral("SPACE"), QStringLiteral("SQRT"), QStringLiteral("STD"), QStringLiteral("STDDEV"),
    QStringLiteral("STDDEV_POP"), QStringLiteral("STDDEV_SAMP"), QStringLiteral("STR_TO_DATE"),
    QStringLiteral("STRCMP"), QStringLiteral("SUBDATE"), QStringLiteral("SUBSTR"),
    QStringLiteral("SUBSTRING"), QStringLiteral("SUBSTRING_INDEX"), QStringLiteral("SUBTIME"),
    QStringLiteral("SYSTEM_USER"), QStringLiteral("TAN"), QStringLiteral("TIME"),
    QStringLiteral("TIME_FORMAT"), QStringLiteral("TIME_TO_SEC"), QStringLiteral("TIMEDIFF"),
    QStringLiteral("TIMESTAMP"), QStringLiteral("TIMESTAMPADD"), QStringLiteral("TIMESTAMPDIFF"),
    QStringLiteral("TO_DAYS"), QStringLiteral("TRIM"), QStringLiteral("UCASE"), QStringLiteral("UNCOMPRESS"),
    QStringLiteral("UNCOMPRESSED_LENGTH"), QStringLiteral("UNHEX"), QStringLiteral("UNIX_TIMESTAMP"),
    QStringLiteral("USER"), QStringLiteral("UTC_DATE"), QStringLiteral("UTC_TIME"),
    QStringLiteral("UTC_TIMESTAMP"), QStringLiteral("UUID"), QStringLiteral("VAR_POP"),
    QStringLiteral("VAR_SAMP"), QStringLiteral("VARIANCE"), QStringLiteral("WEEK"), QStringLiteral("WEEKDAY"),
    QStringLiteral("WEEKOFYEAR"), QStringLiteral("XOR"), QStringLiteral("YEAR"), QStringLiteral("YEARWEEK"),
};

// "MySQL Reserved words" (28 entries)
const QStringList kMySqlReservedWords = {
    QStringLiteral("CHARACTER"), QStringLiteral("COLLATION"), QStringLiteral("COLUMNS"),
    QStringLiteral("COMMIT"), QStringLiteral("DESCRIBE"), QStringLiteral("ENGINE"), QStringLiteral("ENGINES"),
    QStringLiteral("ERRORS"), QStringLiteral("GRANTS"), QStringLiteral("HELP"), QStringLiteral("INNODB "),
    QStringLiteral("LIMIT"), QStringLiteral("LOGS"), QStringLiteral("MUTEX"), QStringLiteral("OPEN"),
    QStringLiteral("PRIVILEGES"), QStringLiteral("PROCESSLIST"), QStringLiteral("PROFILE"),
    QStringLiteral("PROFILES"), QStringLiteral("RELEASE"), QStringLiteral("ROLLBACK"),
    QStringLiteral("SAVEPOINT"), QStringLiteral("SHOW"), QStringLiteral("START "), QStringLiteral("STATUS"),
    QStringLiteral("TRANSACTION "), QStringLiteral("USE"), QStringLiteral("VARIABLES"),
};

// "MySQL datadictionary" (34 entries)
const QStringList kMySqlDatadictionary = {
    QStringLiteral("CHARACTER_SETS"), QStringLiteral("COLLATION_CHARACTER_SET_APPLICABILITY  "),
    QStringLiteral("COLLATIONS"), QStringLiteral("COLUMN_PRIVILEGES"), QStringLiteral("COLUMNS"),
    QStringLiteral("columns_priv"), QStringLiteral("db"), QStringLiteral("func"),
    QStringLiteral("help_category"), QStringLiteral("help_keyword"), QStringLiteral("help_relation"),
    QStringLiteral("help_topic"), QStringLiteral("host"), QStringLiteral("KEY_COLUMN_USAGE"),
    QStringLiteral("proc"), QStringLiteral("procs_priv"), QStringLiteral("ROUTINES"),
    QStringLiteral("SCHEMA_PRIVILEGES"), QStringLiteral("SCHEMATA"), QStringLiteral("STATISTICS"),
    QStringLiteral("TABLE_CONSTRAINTS"), QStringLiteral("TABLE_PRIVILEGES"), QStringLiteral("TABLES"),
    QStringLiteral("Tables_in_information_schema"), QStringLiteral("tables_priv"),
    QStringLiteral("time_zone"), QStringLiteral("time_zone_leap_second"), QStringLiteral("time_zone_name"),
    QStringLiteral("time_zone_transition"), QStringLiteral("time_zone_transition_type"),
    QStringLiteral("TRIGGERS"), QStringLiteral("user"), QStringLiteral("USER_PRIVILEGES"),
    QStringLiteral("VIEWS"),
};

// "MySQL datatypes" (23 entries)
const QStringList kMySqlDatatypes = {
    QStringLiteral("BIGINT"), QStringLiteral("BINARY"), QStringLiteral("BLOB"), QStringLiteral("CHAR"),
    QStringLiteral("DATE"), QStringLiteral("ENUM"), QStringLiteral("INT"), QStringLiteral("INYTEXT"),
    QStringLiteral("LONGBLOB"), QStringLiteral("LONGTEXT"), QStringLiteral("MEDIUMBLOB"),
    QStringLiteral("MEDIUMINT"), QStringLiteral("MEDIUMTEXT"), QStringLiteral("SET"),
    QStringLiteral("SMALLINT"), QStringLiteral("TEXT"), QStringLiteral("TIME"), QStringLiteral("TIMESTAMP"),
    QStringLiteral("TINYBLOB"), QStringLiteral("TINYINT"), QStringLiteral("VARBINARY"),
    QStringLiteral("VARCHAR"), QStringLiteral("YEAR"),
};

// "SQL*Plus Meta Commands" (20 entries)
const QStringList kPlusMetaCommands = {
    QStringLiteral("@"), QStringLiteral("@@"), QStringLiteral("acc"), QStringLiteral("accept"),
    QStringLiteral("connect"), QStringLiteral("def"), QStringLiteral("define"), QStringLiteral("desc"),
    QStringLiteral("describe"), QStringLiteral("exec"), QStringLiteral("execute"), QStringLiteral("prompt"),
    QStringLiteral("rem"), QStringLiteral("remark"), QStringLiteral("set"), QStringLiteral("spo"),
    QStringLiteral("spool"), QStringLiteral("start"), QStringLiteral("undef"), QStringLiteral("undefine"),
};

// "Predefined Exceptions" (33 entries)
const QStringList kPredefinedExceptions = {
    QStringLiteral("access_into_null"), QStringLiteral("collection_is_null"),
    QStringLiteral("cursor_already_open"), QStringLiteral("dbms_lob.access_error"),
    QStringLiteral("dbms_lob.invalid_directory"), QStringLiteral("dbms_lob.noexist_directory"),
    QStringLiteral("dbms_lob.nopriv_directory"), QStringLiteral("dbms_lob.open_toomany"),
    QStringLiteral("dbms_lob.operation_failed"), QStringLiteral("dbms_lob.unopened_file"),
    QStringLiteral("dbms_sql.inconsistent_type"), QStringLiteral("dup_val_on_index"),
    QStringLiteral("invalid_cursor"), QStringLiteral("invalid_number"), QStringLiteral("login_denied"),
    QStringLiteral("no_data_found"), QStringLiteral("not_logged_on"), QStringLiteral("others"),
    QStringLiteral("program_error"), QStringLiteral("storage_error"),
    QStringLiteral("subscript_beyond_count"), QStringLiteral("subscript_outside_limit"),
    QStringLiteral("timeout_on_resource"), QStringLiteral("too_many_rows"),
    QStringLiteral("utl_file.internal_error"), QStringLiteral("utl_file.invalid_filehandle"),
    QStringLiteral("utl_file.invalid_mode"), QStringLiteral("utl_file.invalid_operation"),
    QStringLiteral("utl_file.invalid_path"), QStringLiteral("utl_file.read_error"),
    QStringLiteral("utl_file.write_error"), QStringLiteral("value_error"), QStringLiteral("zero_divide"),
};

// "Output Key words" (11 entries)
const QStringList kOutputKeyWords = {
    QStringLiteral("create"), QStringLiteral("delete"), QStringLiteral("from"), QStringLiteral("group"),
    QStringLiteral("having"), QStringLiteral("insert"), QStringLiteral("order"), QStringLiteral("select"),
    QStringLiteral("union"), QStringLiteral("update"), QStringLiteral("where"),
};

// "Operations" (29 entries)
const QStringList kOperations = {
    QStringLiteral("all"), QStringLiteral("and"), QStringLiteral("any"), QStringLiteral("as"),
    QStringLiteral("avg"), QStringLiteral("between"), QStringLiteral("by"), QStringLiteral("count"),
    QStringLiteral("distinct"), QStringLiteral("exists"), QStringLiteral("grant"), QStringLiteral("in"),
    QStringLiteral("index"), QStringLiteral("inner"), QStringLiteral("is"), QStringLiteral("join"),
    QStringLiteral("left"), QStringLiteral("like"), QStringLiteral("max"), QStringLiteral("min"),
    QStringLiteral("not"), QStringLiteral("null"), QStringLiteral("on"), QStringLiteral("option"),
    QStringLiteral("or"), QStringLiteral("outer"), QStringLiteral("some"), QStringLiteral("table"),
    QStringLiteral("view"),
};

// Maps each display name to its list. The hash is a function-local static, so it is built once, on
// first call, with thread-safe initialisation. Its pointers refer to namespace-scope constants and
// stay valid for the program's lifetime. The key "Functions" leads to kMySqlFunctions, while "SQL
// Functions" is a separate list.
const QHash<QString, const QStringList *> &allLists()
{
    static const QHash<QString, const QStringList *> lists = {
        {QStringLiteral("Key words"), &kKeyWords},
        {QStringLiteral("PL/SQL Reserverd"), &kPlSqlReserverd},
        {QStringLiteral("SQL Functions"), &kSqlFunctions},
        {QStringLiteral("ORACLE Reserved words"), &kOracleReservedWords},
        {QStringLiteral("ORACLE datatypes"), &kOracleDatatypes},
        {QStringLiteral("Default Oracle Packages"), &kDefaultOraclePackages},
        {QStringLiteral("Functions"), &kMySqlFunctions},
        {QStringLiteral("MySQL Reserved words"), &kMySqlReservedWords},
        {QStringLiteral("MySQL datadictionary"), &kMySqlDatadictionary},
        {QStringLiteral("MySQL datatypes"), &kMySqlDatatypes},
        {QStringLiteral("SQL*Plus Meta Commands"), &kPlusMetaCommands},
        {QStringLiteral("Predefined Exceptions"), &kPredefinedExceptions},
        {QStringLiteral("Output Key words"), &kOutputKeyWords},
        {QStringLiteral("Operations"), &kOperations},
    };
    return lists;
}

// ---- building blocks ----

StyleColor windowText() { return StyleColor::fromRole(QPalette::WindowText); }
// rgb builds one-off fixed colours, used for the two "Current Line" backgrounds and for "Current
// function". The named constants below cover the colours the style tables share. All of these are
// fixed RGB triples, whereas windowText() comes from a palette role.
StyleColor rgb(int r, int g, int b) { return StyleColor::fixed(r, g, b); }
const StyleColor kPurple = StyleColor::fixed(128, 0, 128);
const StyleColor kBlue = StyleColor::fixed(0, 0, 255);
const StyleColor kRed = StyleColor::fixed(255, 0, 0);
const StyleColor kGreen = StyleColor::fixed(0, 128, 0);
const StyleColor kMaroon = StyleColor::fixed(128, 0, 0);
const StyleColor kOlive = StyleColor::fixed(128, 128, 0);
const StyleColor kNavy = StyleColor::fixed(0, 0, 128);
const StyleColor kFuchsia = StyleColor::fixed(255, 0, 255);
const StyleColor kGray = StyleColor::fixed(128, 128, 128);

// Returns a style with only name, foreground, bold and upper-case set, and every other StyleDef
// field left at its default. The bools are positional: style(name, c, false, true) means upper
// case without bold, which is how "Reserved word" is built.
StyleDef style(const QString &name, StyleColor fg, bool bold = false, bool upper = false)
{
    StyleDef s;
    s.name = name;
    s.foreground = fg;
    s.bold = bold;
    s.upperCase = upper;
    return s;
}

// The modifiers take the StyleDef by value and return the changed copy, so they nest, as in
// underline(withBackground(style(...), bg)). This one sets hasBackground together with the colour.
StyleDef withBackground(StyleDef s, StyleColor bg)
{
    s.hasBackground = true;
    s.background = bg;
    return s;
}

StyleDef italic(StyleDef s)
{
    s.italic = true;
    return s;
}

StyleDef underline(StyleDef s)
{
    s.underline = true;
    return s;
}

// Each Condition helper fills the aggregate in its positional order: token-type mask, words,
// case-sensitive flag and three further flags. ident matches identifier tokens, case-insensitively
// unless told otherwise. With an empty word list it stands for any identifier, which is how
// ident() is used throughout.
Condition ident(const QStringList &words = {}, bool caseSensitive = false)
{
    return Condition{tbIdentifier, words, caseSensitive, false, false, false};
}
// The mask is a set of tb* bits, so one condition can accept several kinds of token, as
// tbIdentifier | tbSymbol does in "Case end", or tbMainKeyword | tbSymbol in the output pane's
// "Table" rule.
Condition typed(unsigned types, const QStringList &words = {})
{
    return Condition{types, words, false, false, false, false};
}
// Matches one exact text with type mask 0 and case-sensitive comparison. The block rules use it
// for punctuation such as ";" and "/", where case does not matter.
Condition text(const QString &t) { return Condition{0, {t}, true, false, false, false}; }
// Sets the fourth flag, which the rules use as a negation. anyBut(0, {"."}) stands for any token
// except ".", and anyBut(tbSecondaryKeyword) for any token that is not a secondary keyword.
Condition anyBut(unsigned types, const QStringList &words = {})
{
    return Condition{types, words, false, true, false, false};
}
// An identifier condition with the negating flag and the fifth flag set. Placed after "case" or
// "loop", it keeps the closing "end case" or "end loop" from opening a new range, since those
// closers repeat the opening word.
Condition notAfterWord(const QString &word) { return Condition{tbIdentifier, {word}, false, true, true, false}; }

// Builds a TagDetect rule: when its conditions match, a token gets newType and the style index.
// Conditions are listed from the newest token backwards, so {x, y} means y followed by x. target
// selects the matched token that is tagged: 0 is the newest, and -1 points one token back. Rules
// that only colour a word pass -1 as newType.
BlockRule tag(const QString &name, QVector<Condition> conds, int newType, int styleIndex, int target = 0)
{
    BlockRule r;
    r.name = name;
    r.kind = RuleKind::TagDetect;
    r.conditions = std::move(conds);
    r.newType = newType;
    r.style = styleIndex;
    r.target = target;
    return r;
}

// Tree rules record a match under treeGroup for the outline and are never collapsible. This helper
// sets neither a style nor a new type.
BlockRule tree(const QString &name, QVector<Condition> conds, const QString &group)
{
    BlockRule r;
    r.name = name;
    r.kind = RuleKind::TreeEntry;
    r.conditions = std::move(conds);
    r.treeGroup = group;
    r.collapsible = false;
    return r;
}

// endRule names the end rule that closes this range; an empty name names none. collapsedText is a
// template passed through unchanged, with "%s0 ..." as the default.
BlockRule rangeStart(const QString &name, QVector<Condition> conds, const QString &endRule,
                     const QString &collapsedText = QStringLiteral("%s0 ..."))
{
    BlockRule r;
    r.name = name;
    r.kind = RuleKind::RangeStart;
    r.conditions = std::move(conds);
    r.endRule = endRule;
    r.collapsedText = collapsedText;
    return r;
}

// closes names the start rule this end may close; empty means none is named. With includesToken
// false the matching token is left outside the range. "Section End" and "Comment end" need this so
// the token that ends one range can start the next one or stay plain code.
BlockRule rangeEnd(const QString &name, QVector<Condition> conds, const QString &closes = QString(),
                   bool includesToken = true)
{
    BlockRule r;
    r.name = name;
    r.kind = RuleKind::RangeEnd;
    r.conditions = std::move(conds);
    r.closes = closes;
    r.endIncludesToken = includesToken;
    return r;
}

// Sets the style and the caretHighlight mode together. The mode is stored as given: 1 for blocks
// and parentheses, 2 for functions in the "PL/SQL" set.
BlockRule highlighted(BlockRule r, int styleIndex, int mode)
{
    r.style = styleIndex;
    r.caretHighlight = mode;
    return r;
}

// Limits a rule to matches inside the range whose start rule has this name. An empty name means no
// limit, which the builders use by passing an empty "from" for variants that should tag tables
// everywhere.
BlockRule inside(BlockRule r, const QString &range)
{
    r.onlyInside = range;
    return r;
}

// Finds a style by its exact name, trailing blanks included, so "Oracle reserved words " must keep
// its final space. A missing name stops debug builds with the name as the message. With
// QT_NO_DEBUG the assert disappears and -1 is returned to the caller.
int styleOf(const RuleSet &set, const QString &name)
{
    const int i = set.findStyle(name);
    Q_ASSERT_X(i >= 0, "lexer rules", qPrintable(name));
    return i;
}

// ---- "ORACLE SQL" ----

QVector<StyleDef> oracleStyles()
{
    // Order matters here: buildMySql replaces entries 2, 4 and 18 by position and drops the last
    // one. Inserting or moving a style in this list shifts those indexes.
    return {
        style(QStringLiteral("Default"), windowText()),
        style(QStringLiteral("Identifier"), windowText()),
        style(QStringLiteral("Oracle reserved words "), kPurple, true, true),
        style(QStringLiteral("Reserved word"), kBlue, false, true),
        style(QStringLiteral("Oracle datatypes "), windowText(), true),
        style(QStringLiteral("String"), kRed),
        style(QStringLiteral("Comment"), kGreen),
        style(QStringLiteral("Symbol"), kMaroon),
        style(QStringLiteral("Number"), kOlive),
        withBackground(style(QStringLiteral("Marked block"), StyleColor::fromRole(QPalette::HighlightedText)),
                       StyleColor::fromRole(QPalette::Highlight)),
        style(QStringLiteral("Function"), kMaroon, false, true),
        style(QStringLiteral("Table"), kGreen),
        style(QStringLiteral("Alias"), kGreen, true),
        style(QStringLiteral("Operators"), kMaroon, true),
        style(QStringLiteral("Tree (Bold)"), windowText()),
        style(QStringLiteral("Tree (Section)"), kBlue),
        style(QStringLiteral("Tree (item)"), kGreen),
        withBackground(style(QStringLiteral("Current Line"), windowText()), rgb(180, 205, 191)),
        style(QStringLiteral("Oracle data dictionary"), kFuchsia, true),
        // stored with bold, underline, strike-out, read-only and hidden as format flags: all off
        style(QStringLiteral("Default oracle packages"), kBlue),
    };
}

// buildPlSql keeps only the first seven names, "Unknown" through "Float const". The table, alias,
// function and keyword types therefore exist only in the SQL sets.
QStringList oracleTokenTypes()
{
    return {QStringLiteral("Unknown"), QStringLiteral("Comment"), QStringLiteral("Identifier"),
            QStringLiteral("Symbol"), QStringLiteral("String"), QStringLiteral("Integer const"),
            QStringLiteral("Float const"), QStringLiteral("Table name"), QStringLiteral("Alias"),
            QStringLiteral("Function"), QStringLiteral("Main KeyWords"), QStringLiteral("Secondary KeyWords")};
}

// Patterns as stored, in the regular-expression dialect of our engine: "\Z" (end of the text)
// is written "\z", a back reference to the opening quote is relative, and the line break that
// some stored patterns end with is left out.
const QString kFloatPattern = QStringLiteral(R"(\d+\.?\d+e[\+\-]?\d+|\d+\.\d+)");
const QString kBlockCommentPattern = QStringLiteral(R"((?s)/\*.*?(\*/|\z))");

// Appends the SQL token rules and, in the same order, one TokenHint per rule. mysqlStrings chooses
// between two line-bounded quote rules on one side and a multi-line quote rule plus dollar quoting
// on the other. Styles must already be in the set, because every rule resolves its style through
// styleOf.
void addOracleTokenRules(RuleSet &s, bool mysqlStrings)
{
    // Each quote kind gets its own rule, ending at the matching quote or at the end of the line
    // ((?m:$)). An unclosed "abc therefore stops at the line break instead of swallowing the rest
    // of the text.
    if (mysqlStrings) {
        // Double-quoted strings. The hint below starts this rule only at '"'.
        s.tokenRules.append({QStringLiteral("String"), ttString, styleOf(s, QStringLiteral("String")),
                             QStringLiteral(R"(".*?("|(?m:$)))")});
        // Single-quoted strings, with the same line limit.
        s.tokenRules.append({QStringLiteral("String 2"), ttString, styleOf(s, QStringLiteral("String")),
                             QStringLiteral(R"('.*?('|(?m:$)))")});
    } else {
        // One rule covers both quote kinds, and the closing quote must repeat the opening one. In
        // 'say "hi"' the double quotes do not end the string. An unclosed string runs to the end
        // of the text.
        s.tokenRules.append({QStringLiteral("String"), ttString, styleOf(s, QStringLiteral("String")),
                             QStringLiteral(R"((?s)(["']).*?(\g{-2}|\z))")});
        // $$ ... $$ and $tag$ ... $tag$: the closing tag is compared in its case, as the server does
        s.tokenRules.append({QStringLiteral("Dollar string"), ttString, styleOf(s, QStringLiteral("String")),
                             QStringLiteral(R"((?s)\$((?:[a-z_]\w*)?)\$.*?(?:(?-i)\$\g{-1}\$|\z))")});
    }
    // A letter or underscore followed by word characters, so "emp_2" is one identifier token. A
    // leading digit is taken by the number rules instead.
    s.tokenRules.append({QStringLiteral("Any name"), ttIdentifier, styleOf(s, QStringLiteral("Identifier")),
                         QStringLiteral(R"([a-z_]\w*)")});
    // Examples: "12.5" matches the second branch, and "1.5e-3" matches the first branch as "1",
    // ".", "5", "e", "-", "3". A plain "42" goes to "Integer".
    s.tokenRules.append({QStringLiteral("Float"), ttFloat, styleOf(s, QStringLiteral("Number")), kFloatPattern});
    s.tokenRules.append({QStringLiteral("Integer"), ttInteger, styleOf(s, QStringLiteral("Number")),
                         QStringLiteral(R"(\d+)")});
    // "/" starts both this rule and "Symbol". The BlockComment hint shape handles the shared first
    // character.
    s.tokenRules.append({QStringLiteral("Comment"), ttComment, styleOf(s, QStringLiteral("Comment")),
                         kBlockCommentPattern});
    // Runs to the end of the line because "." does not cross line breaks without (?s).
    s.tokenRules.append({QStringLiteral("Comment 2"), ttComment, styleOf(s, QStringLiteral("Comment")),
                         QStringLiteral(R"(--.*)")});
    // "#" starts a line comment in every set that calls this function, the "ORACLE SQL" sets
    // included.
    s.tokenRules.append({QStringLiteral("Comment 3"), ttComment, styleOf(s, QStringLiteral("Comment")),
                         QStringLiteral(R"(\#.*)")});
    // The trailing "+" makes a run of symbol characters a single token, such as ":=", "<>" or
    // "),". A condition on the word "." therefore matches only a "." that forms a token by itself,
    // as in "emp.name".
    s.tokenRules.append({QStringLiteral("Symbol"), ttSymbol, styleOf(s, QStringLiteral("Symbol")),
                         QStringLiteral(R"([/,\.;:\(\)=<>\+\-]+)")});
    // where each rule's match can start, so the engine runs no pattern for names and symbols
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_");
    const QString digits = QStringLiteral("0123456789");
    // Keyed by rule name, so the loop below stays in step with whichever rules were appended. A
    // name that is missing gets a default-constructed TokenHint from QHash::value. "String 2" and
    // "Dollar string" are only looked up in the mode that adds them. "-" starts both a comment and
    // a symbol, and the lead "--" narrows "Comment 2" to a doubled dash.
    const QHash<QString, TokenHint> starts = {
        {QStringLiteral("String"), mysqlStrings ? TokenHint{QStringLiteral("\""), TokenShape::Pattern, {}}
                                                : TokenHint{QStringLiteral("\"'"), TokenShape::Quoted, {}}},
        {QStringLiteral("String 2"), {QStringLiteral("'"), TokenShape::Pattern, {}}},
        {QStringLiteral("Dollar string"), {QStringLiteral("$"), TokenShape::Pattern, {}}},
        {QStringLiteral("Any name"), {letters, TokenShape::Word, {}}},
        {QStringLiteral("Float"), {digits, TokenShape::Float, {}}},
        {QStringLiteral("Integer"), {digits, TokenShape::Digits, {}}},
        {QStringLiteral("Comment"), {QStringLiteral("/"), TokenShape::BlockComment, {}}},
        {QStringLiteral("Comment 2"), {QStringLiteral("-"), TokenShape::LineRest, QStringLiteral("--")}},
        {QStringLiteral("Comment 3"), {QStringLiteral("#"), TokenShape::LineRest, QStringLiteral("#")}},
        {QStringLiteral("Symbol"), {QStringLiteral("/,.;:()=<>+-"), TokenShape::Run, {}}},
    };
    // tokenHints[i] belongs to tokenRules[i]. Because the loop walks all of s.tokenRules, any rule
    // added to the set before this call also gets a hint appended here.
    for (const TokenRule &rule : s.tokenRules)
        s.tokenHints.append(starts.value(rule.name));
}

// Converts ASCII literals to a QStringList with fromLatin1, for the short inline keyword lists
// used by the rules.
QStringList words(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *w : list)
        out << QString::fromLatin1(w);
    return out;
}

// Matches a token already tagged as a main keyword; with no words, any main keyword. In these
// builders only the "Key words" tags set ttMainKeyword. A word missing from that tag's list
// therefore never opens or ends a section, whatever the section rule names.
Condition mainKeyword(const QStringList &w = {}) { return typed(tbMainKeyword, w); }

// A section start on one main keyword. For example, "select" opens "Select" only once the "Key
// words" tag has typed it as ttMainKeyword.
BlockRule sectionRange(const QString &name, const char *word, const QString &endRule)
{
    return rangeStart(name, {mainKeyword(words({word}))}, endRule);
}

// mainOutput chooses the main-output variant. In it the table and alias rules apply everywhere
// instead of only inside a "From" range, and the "drop" range names no end rule.
std::shared_ptr<RuleSet> buildOracle(bool mainOutput)
{
    auto s = std::make_shared<RuleSet>();
    s->name = QStringLiteral("ORACLE SQL");
    s->tokenTypes = oracleTokenTypes();
    // Styles must be set before the token rules are added, because addOracleTokenRules resolves
    // style names on this set.
    s->styles = oracleStyles();
    addOracleTokenRules(*s, false);
    // An empty name means no limit; see inside().
    const QString from = mainOutput ? QString() : QStringLiteral("From");
    auto &b = s->blockRules;
    // Only this tag gives tokens the main-keyword type, which the section ranges and "Section End"
    // test. The next four lists mark secondary keywords, which the alias rules test.
    b.append(tag(QStringLiteral("Key words"), {ident(kKeyWords)}, ttMainKeyword, styleOf(*s, QStringLiteral("Reserved word"))));
    b.append(tag(QStringLiteral("PL/SQL Reserverd"), {ident(kPlSqlReserverd)}, ttSecondaryKeyword,
                 styleOf(*s, QStringLiteral("Operators"))));
    b.append(tag(QStringLiteral("SQL Functions"), {ident(kSqlFunctions)}, ttSecondaryKeyword,
                 styleOf(*s, QStringLiteral("Function"))));
    b.append(tag(QStringLiteral("ORACLE Reserved words"), {ident(kOracleReservedWords)}, ttSecondaryKeyword,
                 styleOf(*s, QStringLiteral("Oracle reserved words "))));
    b.append(tag(QStringLiteral("ORACLE datatypes"), {ident(kOracleDatatypes)}, ttSecondaryKeyword,
                 styleOf(*s, QStringLiteral("Oracle datatypes "))));
    // Case-sensitive, so only the spelling as listed, such as "utl_file", gets the packages style.
    // "UTL_FILE" is not matched by this rule.
    b.append(tag(QStringLiteral("Default Oracle Packages"), {ident(kDefaultOraclePackages, true)}, -1,
                 styleOf(*s, QStringLiteral("Default oracle packages"))));
    // A "." preceded by an identifier. target -1 styles the identifier, so in "e.ename" the "e"
    // gets the "Table" style whether it names a table or an alias.
    b.append(tag(QStringLiteral("Table or Alias"), {typed(tbSymbol, {QStringLiteral(".")}), ident()}, -1,
                 styleOf(*s, QStringLiteral("Table")), -1));
    // An identifier after "AS": in "emp AS e" the "e" is tagged as an alias. "AS" qualifies
    // because "PL/SQL Reserverd" and "ORACLE Reserved words" both list it with type
    // ttSecondaryKeyword and compare case-insensitively.
    b.append(inside(tag(QStringLiteral("Alias"), {ident(), typed(tbSecondaryKeyword, {QStringLiteral("AS")})},
                        ttAlias, styleOf(*s, QStringLiteral("Alias"))), from));
    // Two identifiers in a row make the second one an alias, as "e" in "from emp e". There is no
    // style index (-1); the alias type is what the tree rules below look for.
    b.append(inside(tag(QStringLiteral("Alias 2"), {ident(), ident()}, ttAlias, -1), from));
    // An identifier followed by any token except ".", tagged one token back. In "from emp e", the
    // arrival of "e" makes "emp" a table name. In "scott.emp" the "." excludes "scott", which
    // "Table or Alias" handles instead.
    b.append(inside(tag(QStringLiteral("Table"), {anyBut(0, {QStringLiteral(".")}), ident()}, ttTableName,
                        styleOf(*s, QStringLiteral("Table")), -1), from));
    // A table-name token not preceded by "." is added to "Used Tables".
    b.append(inside(tree(QStringLiteral("Table to Tree"), {typed(tbTableName), anyBut(0, {QStringLiteral(".")})},
                         QStringLiteral("Used Tables")), from));
    // Aliases reach "Aliases" through two rules: this one when the token before the alias is not a
    // secondary keyword ("emp e"), and the next one when it is ("emp AS e").
    b.append(tree(QStringLiteral("Alias to tree"), {typed(tbAlias), anyBut(tbSecondaryKeyword)},
                  QStringLiteral("Aliases")));
    b.append(tree(QStringLiteral("Alias to Tree 2"), {typed(tbAlias), typed(tbSecondaryKeyword)},
                  QStringLiteral("Aliases")));
    // Opens on any of the four DML words, names no end rule, and is marked closesItself.
    BlockRule stmt = rangeStart(QStringLiteral("Statement start"),
                                {mainKeyword(words({"delete", "insert", "select", "update"}))}, QString());
    stmt.closesItself = true;
    b.append(stmt);
    // Any main keyword ends the current section, and with includesToken false that keyword stays
    // outside it. In "select a from t", "from" ends "Select" and can also open "From".
    b.append(rangeEnd(QStringLiteral("Section End"), {mainKeyword()}, QString(), false));
    b.append(sectionRange(QStringLiteral("Select"), "select", QStringLiteral("Section End")));
    b.append(sectionRange(QStringLiteral("From"), "from", QStringLiteral("Section End")));
    // "Where" is marked closesItself, as are "Statement start" and "drop". "Order" and "Having"
    // name no end rule.
    BlockRule where = sectionRange(QStringLiteral("Where"), "where", QStringLiteral("Section End"));
    where.closesItself = true;
    b.append(where);
    b.append(sectionRange(QStringLiteral("Group"), "group", QStringLiteral("Section End")));
    b.append(sectionRange(QStringLiteral("Order"), "order", QString()));
    b.append(sectionRange(QStringLiteral("Having"), "having", QString()));
    // "create" or "drop" opens a range that "drop end" closes at ";". In the main-output variant
    // this range names no end rule, although "drop end" is still appended.
    BlockRule drop = rangeStart(QStringLiteral("drop"), {mainKeyword(words({"create", "drop"}))},
                                mainOutput ? QString() : QStringLiteral("drop end"));
    drop.closesItself = true;
    b.append(drop);
    b.append(rangeEnd(QStringLiteral("drop end"), {text(QStringLiteral(";"))}));
    // For the main output these four rules, found by name, apply outside "From" ranges too.
    // Renaming one of them also means changing this test.
    if (mainOutput) {
        for (BlockRule &r : b)
            if (r.name == QLatin1String("Alias") || r.name == QLatin1String("Alias 2") ||
                r.name == QLatin1String("Table") || r.name == QLatin1String("Table to Tree"))
                r.onlyInside.clear();
    }
    // The exported word lists, each with name, words and a flag equal to the case flag passed to
    // the tag rule of the same name. The flag is true only for the package list.
    s->wordLists = {{QStringLiteral("Key words"), kKeyWords, false},
                    {QStringLiteral("PL/SQL Reserverd"), kPlSqlReserverd, false},
                    {QStringLiteral("SQL Functions"), kSqlFunctions, false},
                    {QStringLiteral("ORACLE Reserved words"), kOracleReservedWords, false},
                    {QStringLiteral("ORACLE datatypes"), kOracleDatatypes, false},
                    {QStringLiteral("Default Oracle Packages"), kDefaultOraclePackages, true}};
    return s;
}

// The tail shared by the output-pane set and "MySQL SQL".
void addFromTail(RuleSet &s, bool mysql)
{
    // mysql chooses the "MySQL SQL" variant. That variant limits its rules to "From" ranges, marks
    // "Where" closesItself, lets "Section End" end "Group", and adds the "drop"/"drop end" pair.
    // The output-pane call gets none of these.
    auto &b = s.blockRules;
    const QString from = mysql ? QStringLiteral("From") : QString();
    BlockRule stmt = rangeStart(QStringLiteral("Statement start"),
                                {mainKeyword(words({"delete", "insert", "select", "update"}))}, QString());
    stmt.closesItself = true;
    b.append(stmt);
    b.append(rangeEnd(QStringLiteral("Section End"), {mainKeyword()}, QString(), false));
    // An identifier right after a table name becomes an alias: "from emp e" makes "e" an alias.
    // This relies on the caller's "Table" tag, which is what sets ttTableName on "emp".
    b.append(inside(tag(QStringLiteral("Alias"), {ident(), typed(tbTableName)}, ttAlias, -1), from));
    // The "db.tbl" form: a table name preceded by "." and an identifier goes to "Used Tables". The
    // plain "Table to Tree" rule after it skips names preceded by ".".
    BlockRule dbTable = inside(tree(QStringLiteral("Database.Table to Tree"),
                                    {typed(tbTableName), typed(tbSymbol, {QStringLiteral(".")}), ident()},
                                    QStringLiteral("Used Tables")), from);
    // This flag is set only on this rule, in both tail variants.
    dbTable.cancelsLater = true;
    b.append(dbTable);
    b.append(inside(tree(QStringLiteral("Table to Tree"), {typed(tbTableName), anyBut(0, {QStringLiteral(".")})},
                         QStringLiteral("Used Tables")), from));
    b.append(inside(tree(QStringLiteral("Alias to tree"), {typed(tbAlias), anyBut(tbSecondaryKeyword)},
                         QStringLiteral("Aliases")), from));
    b.append(sectionRange(QStringLiteral("Select"), "select", QStringLiteral("Section End")));
    b.append(sectionRange(QStringLiteral("From"), "from", QStringLiteral("Section End")));
    // closesItself is set only in the "MySQL SQL" variant.
    BlockRule where = sectionRange(QStringLiteral("Where"), "where", QStringLiteral("Section End"));
    where.closesItself = mysql;
    b.append(where);
    // The output pane names no end rule for "Group".
    b.append(sectionRange(QStringLiteral("Group"), "group", mysql ? QStringLiteral("Section End") : QString()));
    b.append(sectionRange(QStringLiteral("Order"), "order", QString()));
    b.append(sectionRange(QStringLiteral("Having"), "having", QString()));
    // Only "MySQL SQL" gets the create/drop range that ends at ";".
    if (mysql) {
        BlockRule drop = rangeStart(QStringLiteral("drop"), {mainKeyword(words({"create", "drop"}))},
                                    QStringLiteral("drop end"));
        drop.closesItself = true;
        b.append(drop);
        b.append(rangeEnd(QStringLiteral("drop end"), {text(QStringLiteral(";"))}));
    }
}

// The output-pane set uses the same name, token rules and styles as "ORACLE SQL". It differs in
// having a smaller keyword list, the "Operations" words, three case-sensitive function names, and
// table and alias rules that apply everywhere.
std::shared_ptr<RuleSet> buildOutputPane()
{
    auto s = std::make_shared<RuleSet>();
    s->name = QStringLiteral("ORACLE SQL");
    s->tokenTypes = oracleTokenTypes();
    s->styles = oracleStyles();
    addOracleTokenRules(*s, false);
    auto &b = s->blockRules;
    // Compared with kKeyWords, kOutputKeyWords lacks "drop" and "values", so neither becomes a
    // main keyword here.
    b.append(tag(QStringLiteral("Key words"), {ident(kOutputKeyWords)}, ttMainKeyword,
                 styleOf(*s, QStringLiteral("Reserved word"))));
    b.append(tag(QStringLiteral("Operations"), {ident(kOperations)}, -1, styleOf(*s, QStringLiteral("Operators"))));
    // Case-sensitive: "CONCAT" gets the function style and "concat" does not.
    b.append(tag(QStringLiteral("Functions"), {ident(words({"CONCAT", "DATE_FORMAT", "TIMEDIFF"}), true)}, -1,
                 styleOf(*s, QStringLiteral("Function"))));
    b.append(tag(QStringLiteral("Table or Alias"), {typed(tbSymbol, {QStringLiteral(".")}), ident()}, -1,
                 styleOf(*s, QStringLiteral("Table")), -1));
    // an identifier that follows a main keyword or a symbol and is followed by any token but "."
    b.append(tag(QStringLiteral("Table"),
                 {anyBut(0, {QStringLiteral(".")}), ident(), typed(tbMainKeyword | tbSymbol)}, ttTableName, -1, -1));
    // "Section End" (offset 1) comes before "Alias" in this set
    addFromTail(*s, false);
    // move "Statement start" after the alias/tree rules: this set lists it with the section ranges
    const int stmt = s->findRule(QStringLiteral("Statement start"));
    // takeAt removes the rule first, so the position of "Select" is looked up afterwards on the
    // shortened list. The rule then lands directly before "Select", after the alias and tree
    // rules. Both names are assumed to be present.
    BlockRule stmtRule = b.takeAt(stmt);
    b.insert(s->findRule(QStringLiteral("Select")), stmtRule);
    // These mirror the three tag rules above, including the case-sensitive flag on "Functions".
    s->wordLists = {{QStringLiteral("Key words"), kOutputKeyWords, false},
                    {QStringLiteral("Operations"), kOperations, false},
                    {QStringLiteral("Functions"), words({"CONCAT", "DATE_FORMAT", "TIMEDIFF"}), true}};
    return s;
}

// Starts from the "ORACLE SQL" styles and token types, patches three styles in place, and uses
// line-bounded strings without dollar quoting. Every tag except "Key words" passes -1 as newType.
std::shared_ptr<RuleSet> buildMySql()
{
    auto s = std::make_shared<RuleSet>();
    s->name = QStringLiteral("MySQL SQL");
    s->tokenTypes = oracleTokenTypes();
    // Styles come before the token rules, because addOracleTokenRules looks them up by name.
    s->styles = oracleStyles();
    // Entries 2, 4 and 18 are "Oracle reserved words ", "Oracle datatypes " and "Oracle data
    // dictionary" in oracleStyles. Replacing them in place keeps every other index, so rules
    // looking up shared names such as "String" or "Table" still find them.
    s->styles[2] = style(QStringLiteral("Reserved words MySQL "), kPurple, true, true);
    s->styles[4] = style(QStringLiteral("Datatypes MySQL"), windowText(), true);
    s->styles[18] = style(QStringLiteral("Datadictionary MySQL"), kFuchsia, true);
    // removeLast relies on "Default oracle packages" being the last entry of oracleStyles.
    s->styles.removeLast();   // no "Default oracle packages"
    // true gives separate double- and single-quote rules that end at the end of the line, and no
    // "Dollar string".
    addOracleTokenRules(*s, true);
    auto &b = s->blockRules;
    b.append(tag(QStringLiteral("Key words"), {ident(kKeyWords)}, ttMainKeyword, styleOf(*s, QStringLiteral("Reserved word"))));
    b.append(tag(QStringLiteral("Operations"), {ident(kOperations)}, -1, styleOf(*s, QStringLiteral("Operators"))));
    b.append(tag(QStringLiteral("Functions"), {ident(kMySqlFunctions)}, -1, styleOf(*s, QStringLiteral("Function"))));
    b.append(tag(QStringLiteral("MySQL Reserved words"), {ident(kMySqlReservedWords)}, -1,
                 styleOf(*s, QStringLiteral("Reserved words MySQL "))));
    b.append(tag(QStringLiteral("MySQL datadictionary"), {ident(kMySqlDatadictionary)}, -1,
                 styleOf(*s, QStringLiteral("Datadictionary MySQL"))));
    b.append(tag(QStringLiteral("MySQL datatypes"), {ident(kMySqlDatatypes)}, -1,
                 styleOf(*s, QStringLiteral("Datatypes MySQL"))));
    b.append(tag(QStringLiteral("Table or Alias"), {typed(tbSymbol, {QStringLiteral(".")}), ident()}, -1,
                 styleOf(*s, QStringLiteral("Table")), -1));
    // Unlike the tail's rules, which follow the mysql flag, this tag is always limited to "From".
    b.append(inside(tag(QStringLiteral("Table"), {anyBut(0, {QStringLiteral(".")}), ident()}, ttTableName,
                        styleOf(*s, QStringLiteral("Table")), -1),
                    QStringLiteral("From")));
    addFromTail(*s, true);
    s->wordLists = {{QStringLiteral("Key words"), kKeyWords, false},
                    {QStringLiteral("Operations"), kOperations, false},
                    {QStringLiteral("Functions"), kMySqlFunctions, false},
                    {QStringLiteral("MySQL Reserved words"), kMySqlReservedWords, false},
                    {QStringLiteral("MySQL datadictionary"), kMySqlDatadictionary, false},
                    {QStringLiteral("MySQL datatypes"), kMySqlDatatypes, false}};
    return s;
}

// ---- "PL/SQL" ----

QVector<StyleDef> plsqlStyles()
{
    // Three composite styles are built first. The separator has a fixed red background, and
    // "Current block" and "()" take the Button palette role, with "()" also underlined.
    StyleDef separator = withBackground(style(QStringLiteral("Function separator"), windowText()), kRed);
    StyleDef currentBlock = withBackground(style(QStringLiteral("Current block"), kBlue, true),
                                           StyleColor::fromRole(QPalette::Button));
    StyleDef parens = underline(withBackground(style(QStringLiteral("()"), windowText(), true),
                                               StyleColor::fromRole(QPalette::Button)));
    // "Reserved word" and "Reserved PL/SQL word" have the same settings but are separate entries,
    // each looked up by its own name.
    return {
        style(QStringLiteral("Default"), windowText()),
        style(QStringLiteral("Identifier"), windowText()),
        style(QStringLiteral("Reserved word"), windowText(), true, true),
        style(QStringLiteral("String"), kRed),
        italic(style(QStringLiteral("Comment"), kGray)),
        style(QStringLiteral("Symbol"), kMaroon, true),
        style(QStringLiteral("Number"), kNavy, true),
        withBackground(style(QStringLiteral("Marked block"), StyleColor::fromRole(QPalette::HighlightedText)),
                       StyleColor::fromRole(QPalette::Highlight)),
        style(QStringLiteral("Reserved PL/SQL word"), windowText(), true, true),
        italic(style(QStringLiteral("SQL Functions"), kBlue)),
        style(QStringLiteral("SQL*Plus Meta Commands"), kGreen),
        underline(style(QStringLiteral("Datatypes"), windowText())),
        italic(style(QStringLiteral("Predefined Exceptions"), kRed)),
        style(QStringLiteral("Default Oracle Packages"), kBlue),
        italic(style(QStringLiteral("Public Package Procedure"), kBlue)),
        separator,
        currentBlock,
        withBackground(style(QStringLiteral("Current function"), kMaroon), rgb(245, 255, 255)),
        withBackground(style(QStringLiteral("Current Line"), windowText()), rgb(248, 254, 203)),
        parens,
        style(QStringLiteral("Big Bold (tree)"), windowText(), true),
        italic(style(QStringLiteral("Group (tree)"), kPurple, true)),
        style(QStringLiteral("Function (tree)"), kNavy, true),
        style(QStringLiteral("Data Dictionary"), kBlue, true),
    };
}

// The "PL/SQL" set has its own token rules and hints, colour tags for seven word lists with
// newType -1, and named ranges for blocks, functions, comments, statements, declarations and
// parentheses. Ranges refer to one another by name through endRule, closes and onlyInside.
std::shared_ptr<RuleSet> buildPlSql()
{
    auto s = std::make_shared<RuleSet>();
    s->name = QStringLiteral("PL/SQL");
    // Only the first seven names are kept, because these rules never use the table, alias,
    // function or keyword types.
    s->tokenTypes = oracleTokenTypes().mid(0, 7);
    s->styles = plsqlStyles();
    // A shorthand for style lookup by name in this set. It captures s by reference and is used
    // only while the set is built.
    auto st = [&](const char *n) { return styleOf(*s, QString::fromLatin1(n)); };
    // The order here fixes the index of each hint below. "Public Package Procedure" comes first
    // and spans a dotted call such as "DBMS_OUTPUT.PUT_LINE": the lazy \w+? stops at the first
    // ".", then \w+ takes "PUT_LINE". Strings are single-quoted only.
    s->tokenRules = {
        {QStringLiteral("Public Package Procedure"), ttIdentifier, st("Public Package Procedure"),
         QStringLiteral(R"(DBMS_\w+?\.\w+)")},
        {QStringLiteral("Any name"), ttIdentifier, st("Identifier"), QStringLiteral(R"([a-z_]\w*)")},
        {QStringLiteral("String"), ttString, st("String"), QStringLiteral(R"((?s)'.*?('|\z))")},
        {QStringLiteral("Comment"), ttComment, st("Comment"), kBlockCommentPattern},
        {QStringLiteral("Comment 2"), ttComment, st("Comment"), QStringLiteral(R"(--.*)")},
        {QStringLiteral("Float"), ttFloat, st("Number"), kFloatPattern},
        {QStringLiteral("Integer"), ttInteger, st("Number"), QStringLiteral(R"(\d+)")},
        {QStringLiteral("Symbol"), ttSymbol, st("Symbol"), QStringLiteral(R"([/,\.;:\(\)=<>\+\-])")},
    };
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_");
    const QString digits = QStringLiteral("0123456789");
    // firsts and shapes are parallel to tokenRules by position: "Dd" for the DBMS_ rule, letters
    // for "Any name", and so on. A rule added or moved above needs matching entries here, a new
    // count in the loop and a check of the index 4 below.
    const QString firsts[] = {QStringLiteral("Dd"), letters, QStringLiteral("'"), QStringLiteral("/"), QStringLiteral("-"),
                              digits, digits, QStringLiteral("/,.;:()=<>+-")};
    const TokenShape shapes[] = {TokenShape::Pattern, TokenShape::Word, TokenShape::Quoted, TokenShape::BlockComment,
                                 TokenShape::LineRest, TokenShape::Float, TokenShape::Digits, TokenShape::Pattern};
    for (int r = 0; r < 8; ++r)
        s->tokenHints.append({firsts[r], shapes[r], {}});
    // Index 4 is "Comment 2", and the lead narrows its "-" start to "--".
    s->tokenHints[4].lead = QStringLiteral("--");
    const QString semicolon = QStringLiteral(";");
    // A case-insensitive "end" identifier, reused before ";", "loop" and function names and in the
    // "case" closers.
    const Condition endWord = ident({QStringLiteral("end")});
    auto &b = s->blockRules;
    // Colour-only tags. A word can appear in several of these lists; "AVG", for example, is in
    // both kPlSqlReserverd and kSqlFunctions.
    b.append(tag(QStringLiteral("Reserved words"), {ident(kOracleReservedWords)}, -1, st("Reserved word")));
    b.append(tag(QStringLiteral("PL/SQL Reserved words"), {ident(kPlSqlReserverd)}, -1, st("Reserved PL/SQL word")));
    b.append(tag(QStringLiteral("SQL*Plus Meta Commands"), {ident(kPlusMetaCommands)}, -1, st("SQL*Plus Meta Commands")));
    b.append(tag(QStringLiteral("SQL Functions"), {ident(kSqlFunctions)}, -1, st("SQL Functions")));
    b.append(tag(QStringLiteral("Default Oracle Packages"), {ident(kDefaultOraclePackages)}, -1,
                 st("Default Oracle Packages")));
    b.append(tag(QStringLiteral("Predefined Exceptions"), {ident(kPredefinedExceptions)}, -1, st("Predefined Exceptions")));
    b.append(tag(QStringLiteral("Datatypes"), {ident(kOracleDatatypes)}, -1, st("Datatypes")));
    // "begin" opens a range that "end" closes. "end" matches ";" preceded by the word end, so
    // "end;" closes it and "end loop;" does not.
    b.append(rangeStart(QStringLiteral("begin"), {ident({QStringLiteral("begin")})}, QStringLiteral("end")));
    b.append(rangeEnd(QStringLiteral("end"), {text(semicolon), endWord}));
    // A comment token opens a range that gathers consecutive comments, shown collapsed as "--  ...
    // --". It is marked notParent, as are the DML, loop and DDL ranges.
    BlockRule comment = rangeStart(QStringLiteral("Comment start"), {typed(tbComment)}, QStringLiteral("Comment end"),
                                   QStringLiteral("--  ...  --"));
    comment.notParent = true;
    b.append(comment);
    // Matches the first non-comment token after a comment, and includesToken false leaves that
    // token out. Two "--" lines followed by "begin" give a range of just the two comments.
    b.append(rangeEnd(QStringLiteral("Comment end"), {typed(tbAnyButComment), typed(tbComment)}, QString(), false));
    // No word conditions: Grammar::PackageDeclaration decides where the range starts. It ends at a
    // "/" directly after ";".
    BlockRule package = rangeStart(QStringLiteral("package body"), {}, QStringLiteral("package end"));
    package.grammar = Grammar::PackageDeclaration;
    b.append(package);
    b.append(rangeEnd(QStringLiteral("package end"), {text(QStringLiteral("/")), text(semicolon)}));
    // Inside a package body, "name constant" opens a range that cannot be collapsed. The next ";"
    // closes it through "constant end", which itself applies only inside "constant start".
    BlockRule constant = inside(rangeStart(QStringLiteral("constant start"),
                                           {ident({QStringLiteral("constant")}), ident()},
                                           QStringLiteral("constant end")),
                                QStringLiteral("package body"));
    constant.collapsible = false;
    b.append(constant);
    b.append(inside(rangeEnd(QStringLiteral("constant end"), {text(semicolon)}), QStringLiteral("constant start")));
    // This rule and "Exception" further down both open on the word exception. This one ends at the
    // next "end" word, while the other ends at "end;", which closes "Exception" by name.
    b.append(rangeStart(QStringLiteral("exception start"), {ident({QStringLiteral("exception")})},
                        QStringLiteral("exception end")));
    b.append(inside(rangeEnd(QStringLiteral("exception end"), {endWord}), QStringLiteral("exception start")));
    // "case" not preceded by "end" opens a range drawn with "Current block" in caret mode 1.
    b.append(highlighted(rangeStart(QStringLiteral("Case start"), {ident({QStringLiteral("case")}), notAfterWord(QStringLiteral("end"))},
                                    QStringLiteral("Case end")), st("Current block"), 1));
    // "end" followed by an identifier or symbol, as in "end case" or "end;", and only inside "Case
    // start".
    b.append(inside(rangeEnd(QStringLiteral("Case end"), {typed(tbIdentifier | tbSymbol), endWord}),
                    QStringLiteral("Case start")));
    b.append(inside(rangeEnd(QStringLiteral("Exception End;"), {text(semicolon), endWord}, QStringLiteral("Exception")),
                    QStringLiteral("Exception")));
    // "function" or "procedure" opens a range with the collapsed template "%s0 %s-1", drawn with
    // "Current function" in mode 2. It has three end rules, each limited to inside "function
    // start": "end name", "end;" and the FuncEnd grammar rule.
    b.append(highlighted(rangeStart(QStringLiteral("function start"), {ident(words({"function", "procedure"}))},
                                    QStringLiteral("function end identifier"), QStringLiteral("%s0 %s-1")),
                         st("Current function"), 2));
    // "end" followed by an identifier, with sameIdentifier set on the rule.
    BlockRule endIdent = inside(rangeEnd(QStringLiteral("function end identifier"), {ident(), endWord}),
                                QStringLiteral("function start"));
    endIdent.sameIdentifier = true;
    b.append(endIdent);
    // ";" after "end" closes "function start" by name.
    b.append(inside(rangeEnd(QStringLiteral("function end"), {text(semicolon), endWord}, QStringLiteral("function start")),
                    QStringLiteral("function start")));
    // Opens at a DML word or "open" and ends at the next ";", closing "DML start" by name. A whole
    // "select ... ;" inside a block forms one range.
    BlockRule dml = rangeStart(QStringLiteral("DML start"),
                               {ident(words({"delete", "insert", "merge", "open", "select", "update"}))},
                               QStringLiteral("DML end"));
    dml.notParent = true;
    b.append(dml);
    b.append(rangeEnd(QStringLiteral("DML end"), {text(semicolon)}, QStringLiteral("DML start")));
    // "loop" not after "end" opens the range, and "Loop end" matches "end loop".
    BlockRule loop = highlighted(rangeStart(QStringLiteral("Loop start"), {ident({QStringLiteral("loop")}), notAfterWord(QStringLiteral("end"))},
                                            QStringLiteral("Loop end")), st("Current block"), 1);
    loop.notParent = true;
    b.append(loop);
    b.append(rangeEnd(QStringLiteral("Loop end"), {ident({QStringLiteral("loop")}), endWord}));
    // Built by hand because LineBreak has no helper. Inside a package body, each "function" or
    // "procedure" word triggers the red-backed "Function separator" style.
    BlockRule separatorRule;
    separatorRule.name = QStringLiteral("Function Separator");
    separatorRule.kind = RuleKind::LineBreak;
    separatorRule.conditions = {ident(words({"function", "procedure"}))};
    separatorRule.onlyInside = QStringLiteral("package body");
    separatorRule.style = st("Function separator");
    b.append(separatorRule);
    // Symbols are single characters in this set, so "((" gives two tokens and each opens its own
    // "(" range. The next rule closes "(" on ")" by name.
    b.append(highlighted(rangeStart(QStringLiteral("("), {typed(tbSymbol, {QStringLiteral("(")})}, QStringLiteral(")"),
                                    QStringLiteral("( ... )")), st("()"), 1));
    b.append(rangeEnd(QStringLiteral(")"), {typed(tbSymbol, {QStringLiteral(")")})}, QStringLiteral("(")));
    // Like "package body", this range is started by a grammar rather than by words. It applies
    // only inside a package body and the next ";" ends it.
    BlockRule type = inside(rangeStart(QStringLiteral("Type start"), {}, QStringLiteral("Type end")),
                            QStringLiteral("package body"));
    type.grammar = Grammar::TypeDeclaration;
    b.append(type);
    b.append(rangeEnd(QStringLiteral("Type end"), {text(semicolon)}));
    b.append(rangeStart(QStringLiteral("declare start"), {ident({QStringLiteral("declare")})},
                        QStringLiteral("declare end")));
    // Holds the same fields text("end") would give: mask 0, word "end", case-sensitive. Only
    // lower-case "end" closes "declare start", unlike the case-insensitive endWord.
    b.append(inside(rangeEnd(QStringLiteral("declare end"), {Condition{0, {QStringLiteral("end")}, true, false, false, false}},
                             QStringLiteral("declare start")),
                    QStringLiteral("declare start")));
    // exceptWords turns the list into exclusions, so this condition means an identifier other than
    // OR or PACKAGE. Read newest first, the DDL rule fires on "create table t" but not on "create
    // or replace" or "create package".
    Condition notOrPackage = ident(words({"OR", "PACKAGE"}));
    notOrPackage.exceptWords = true;
    BlockRule ddl = rangeStart(QStringLiteral("DDL start"),
                               {notOrPackage, ident(words({"ALTER", "CREATE", "DROP", "REMAME", "TRUNCATE"}))},
                               QStringLiteral("DDL end"));
    ddl.notParent = true;
    b.append(ddl);
    b.append(rangeEnd(QStringLiteral("DDL end"), {text(semicolon)}, QStringLiteral("DDL start")));
    // Ends through "Exception End;", which names this rule in closes and applies only inside it.
    b.append(rangeStart(QStringLiteral("Exception"), {ident({QStringLiteral("exception")})},
                        QStringLiteral("Exception End;")));
    // "when name then" adds a tree entry with an empty group name.
    b.append(tree(QStringLiteral("Single exception"),
                  {ident({QStringLiteral("then")}), ident(), ident({QStringLiteral("when")})}, QString()));
    // No conditions: Grammar::Parameter decides the matches, and each one is entered under
    // "parameters".
    BlockRule parameter = tree(QStringLiteral("parameter"), {}, QStringLiteral("parameters"));
    parameter.grammar = Grammar::Parameter;
    b.append(parameter);
    // A grammar-driven end for "function start", alongside "end name" and "end;".
    BlockRule funcEnd = inside(rangeEnd(QStringLiteral("func end"), {}, QStringLiteral("function start")),
                               QStringLiteral("function start"));
    funcEnd.grammar = Grammar::FuncEnd;
    b.append(funcEnd);
    // Only two lists are exported for this set, although the tags above use seven.
    s->wordLists = {{QStringLiteral("SQL*Plus Meta Commands"), kPlusMetaCommands, false},
                    {QStringLiteral("Predefined Exceptions"), kPredefinedExceptions, false}};
    return s;
}

} // namespace

// Builds each set on its first request and keeps it for the rest of the process. sets[] is indexed
// by int(id), so the five RuleSetId values must run from 0 to 4. Callers share one read-only
// RuleSet through the returned shared_ptr.
std::shared_ptr<const RuleSet> ruleSet(RuleSetId id)
{
    static QMutex mutex;
    static std::shared_ptr<const RuleSet> sets[5];
    // The lock is held while a set is built, so two threads asking for the same id get a single
    // build. Building one set also holds up requests for the others.
    QMutexLocker lock(&mutex);
    auto &slot = sets[int(id)];
    if (!slot) {
        switch (id) {
        // OracleSql and OracleSqlMainOutput differ only in the mainOutput flag. PlSqlOutputPane
        // maps to buildOutputPane, whose set is named "ORACLE SQL", not to buildPlSql.
        case RuleSetId::OracleSql: slot = buildOracle(false); break;
        case RuleSetId::OracleSqlMainOutput: slot = buildOracle(true); break;
        case RuleSetId::PlSql: slot = buildPlSql(); break;
        case RuleSetId::PlSqlOutputPane: slot = buildOutputPane(); break;
        case RuleSetId::MySql: slot = buildMySql(); break;
        }
    }
    // Returns a copy of the cached pointer; the set stays alive while any holder keeps it.
    return slot;
}

// Returns a word list by display name; "Functions", for example, gives kMySqlFunctions. An unknown
// name yields a static empty list. The reference stays valid in both cases because both refer to
// static objects.
const QStringList &wordList(const QString &name)
{
    static const QStringList none;
    // QHash::value yields nullptr for a missing key, which selects the empty list.
    const auto *list = allLists().value(name);
    return list ? *list : none;
}

} // namespace qv::lexer
