#!/usr/bin/env python3
"""Fails when C++ code under the given folders (default: src, tests, bench, devtools) assembles
text with chained QString::arg calls, e.g. s.arg(a).arg(b), also when the calls span several lines.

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
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            j = min(j + 1, n)
            out.append(c + ' ' * (j - i - 2) + c if j - i >= 2 else text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return ''.join(out)


ARG_CALL = re.compile(r'\.\s*arg\s*\(')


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


def chained_calls(text):
    code = blank_out(text)
    found = []
    for m in ARG_CALL.finditer(code):
        end = close_paren(code, m.end() - 1)
        if end < 0:
            continue
        if ARG_CALL.match(code, end + 1 + (len(code[end + 1:]) - len(code[end + 1:].lstrip()))):
            found.append(code.count('\n', 0, m.start()) + 1)
    return found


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
