#!/usr/bin/env python3
"""Fails when C++ code under the given folders (default: src, tests, bench, devtools) assembles
text with chained QString::arg calls, e.g. s.arg(a).arg(b), also when the calls span several lines
or a macro's continued lines, have other member calls between them, or when the text an arg()
call made becomes the format of another: QString(s.arg(a)).arg(b), or m = s.arg(a); m.arg(b).

Each arg() call re-reads the text the previous one produced, so a %1..%99 inside an inserted
name or value is replaced again."""
import os
import re
import sys

EXTENSIONS = ('.cpp', '.h', '.hpp', '.cc', '.cxx')


def blank_out(text):
    """Replaces comments and the contents of string and character literals by blanks, keeping
    every newline, so that offsets and line numbers stay those of the source."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(' ' * (j - i))
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')
                                                        or text[i - 1] in 'uU8L'):
            m = re.match(r'R"([^()\\\s]{0,16})\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(')' + m.group(1) + '"', i + m.end())
            end = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + re.sub(r'[^\n]', ' ', text[i + 2:end]))
            i = end
        elif c == '\'' and is_digit_separator(text, i):
            out.append(c)
            i += 1
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            if j < n and text[j] == c:
                j += 1
            out.append(c + re.sub(r'[^\n]', ' ', text[i + 1:j - 1]) + c if j - i >= 2 else text[i:j])
            i = j
        elif c == '\\' and text.startswith('\n', i + 1):
            out.append(' ')   # a macro's line continuation
            i += 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def is_digit_separator(text, i):
    """True when the quote at i sits inside a number, as in 1'000'000."""
    k = i
    while k > 0 and (text[k - 1].isalnum() or text[k - 1] in "_'"):
        k -= 1
    return k < i and text[k].isdigit()


ARG_CALL = re.compile(r'(?:\.|->)\s*arg\s*\(')
MEMBER_CALL = re.compile(r'\s*(?:\.|->)\s*([A-Za-z_]\w*)\s*\(')


def close_paren(text, open_at):
    depth = 0
    for k in range(open_at, len(text)):
        if text[k] == '(':
            depth += 1
        elif text[k] == ')':
            depth -= 1
            if depth == 0:
                return k
    return -1


def open_paren(text, close_at):
    depth = 0
    for k in range(close_at, -1, -1):
        if text[k] == ')':
            depth += 1
        elif text[k] == '(':
            depth -= 1
            if depth == 0:
                return k
    return -1


def receiver(code, dot):
    """The expression an arg() call at `dot` is made on: a parenthesised part or call just
    before it (its contents), or a bare name; None when it is something else."""
    k = dot - 1
    while k >= 0 and code[k].isspace():
        k -= 1
    if k >= 0 and code[k] == ')':
        start = open_paren(code, k)
        return ('call', code[start + 1:k]) if start >= 0 else None
    m = re.search(r'([A-Za-z_]\w*)$', code[:k + 1])
    if m and (m.start() == 0 or code[m.start() - 1] not in '.>:'):
        return ('name', m.group(1))
    return None


def chained_calls(text):
    code = blank_out(text)
    found = set()
    for m in ARG_CALL.finditer(code):
        line = code.count('\n', 0, m.start()) + 1
        # s.arg(a).arg(b), also with other member calls between: s.arg(a).trimmed().arg(b)
        end = close_paren(code, m.end() - 1)
        while end >= 0:
            call = MEMBER_CALL.match(code, end + 1)
            if not call:
                break
            if call.group(1) == 'arg':
                found.add(line)
                break
            end = close_paren(code, call.end() - 1)
        # the text an earlier arg() made used as the format: QString(s.arg(a)).arg(b), or
        # a variable assigned from one: m = s.arg(a); ... m.arg(b)
        what = receiver(code, m.start())
        if what and what[0] == 'call' and ARG_CALL.search(what[1]):
            found.add(line)
        elif what and what[0] == 'name':
            # the nearest assignment before the call is the one in force (as a rule)
            statement = max(code.rfind(';', 0, m.start()), code.rfind('{', 0, m.start()),
                            code.rfind('}', 0, m.start()))
            last = None
            # an assignment (not to a member) or a declaration with ( or {; not a call
            assignment = r'(?<![\w.>:])' + what[1] + r'\s*=(?!=)([^;]*)|(?:[\w>]\s+|[&*]\s*)' + what[1] + r'\s*[({]([^;]*)'
            for last in re.finditer(assignment, code[:statement + 1]):
                pass
            if last and ARG_CALL.search(last.group(1) or last.group(2) or ''):
                found.add(line)
    return sorted(found)


# (code, lines that hold a chained call)
SELF_TEST_CASES = [
    ('auto a = QStringLiteral("%1 %2").arg(f(x, g(y))).arg(z);', [1]),
    ('auto b = QStringLiteral("%1 %2")\n    .arg(x)\n    // between\n    .arg(y);', [2]),
    ('auto c = tr("%1").arg(QStringLiteral(")")).arg(q);', [1]),
    ("auto d = s.arg('(').arg(q);", [1]),
    ('auto e = QStringLiteral("x.arg(1).arg(2)");', []),
    ('// s.arg(a).arg(b)\n/* s.arg(a)\n   .arg(b) */', []),
    ('auto f = QStringLiteral("%1 %2").arg(a, b).toUtf8();', []),
    ('auto g = QString(R"(text ".arg(" ) .arg(x)").arg(y);', []),
    ('#define MSG(a, b) QStringLiteral("%1 %2").arg(a) \\\n    .arg(b)', [1]),
    ('auto h = s.arg(a).trimmed().arg(b);', [1]),
    ('auto i = QString(fmt.arg(a)).arg(b);\nauto j = (fmt.arg(a)).arg(b);', [1, 2]),
    ('auto k = p->arg(a).arg(b);', [1]),
    ("int n = 1'000; auto l = s.arg(a).arg(b);", [1]),
    ("char q = 'x\nauto m = s.arg(a).arg(b);", [2]),
    ('QString m = fmt.arg(a);\nm = m.arg(b);', [2]),
    ('QString m = fmt.arg(a);\nint x = 0;\nauto o = m.arg(b);', [3]),
    ('auto p = QStringLiteral("%1").arg(f(g.arg(x)));\nauto r = s.arg(a).size();', []),
    ('QString m = fmt.arg(a);\nm = QStringLiteral("%1");\nauto v = m.arg(b);', []),
    ('QString m(fmt.arg(a));\nauto w = m.arg(b);\nconst QString &n{s.arg(a)};\nauto x = n.arg(b);', [2, 4]),
    ('const QString text = QStringLiteral("%1");\nauto v = rows.text(f).isEmpty() ? s.arg(x) : y;\nauto y = text.arg(z);', []),
    ('const QString fmt = QStringLiteral("%1 rows");\nauto t = fmt.arg(n);\nauto u = tr("%1").arg(x == y ? a : b);', []),
]


def self_test():
    failed = 0
    for code, expected in SELF_TEST_CASES:
        found = chained_calls(code)
        if found != expected:
            print('self-test: %r: found lines %s, expected %s' % (code, found, expected), file=sys.stderr)
            failed += 1
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ['--self-test']:
        return self_test()
    roots = argv[1:] or ['src', 'tests', 'bench', 'devtools']
    failures = []
    for root in roots:
        paths = [root] if os.path.isfile(root) else sorted(
            os.path.join(d, f) for d, _, files in os.walk(root) for f in files if f.endswith(EXTENSIONS))
        for path in paths:
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            lines = text.splitlines()
            for line in chained_calls(text):
                failures.append('%s:%d: %s' % (path, line, lines[line - 1].strip()))
    if failures:
        print('Chained QString::arg calls found (each call re-reads what the previous one inserted, '
              'so a %1 inside a name or value is replaced too):', file=sys.stderr)
        for f in failures:
            print('  ' + f, file=sys.stderr)
        print('Write one call with every value instead: QStringLiteral("%1 %2").arg(a, b) with QString '
              'arguments (QString::number(n) for numbers: arg(int, int) reads the second as a field width), '
              'or plain concatenation.', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
