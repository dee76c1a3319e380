#!/usr/bin/env python3
"""Fails when code outside database/ speaks SQL or drives the connection itself: statements, QSqlQuery,
transactions and the data layer's internals belong to database/, which the other folders call."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
folders = ['app', 'settlements', 'people', 'mail', 'platform', 'setup']
forbidden = [
    (re.compile(r'\bQSqlQuery\b'), 'QSqlQuery'),
    (re.compile(r'\bdb::detail\b'), 'the data layer\'s internals (db::detail)'),
    (re.compile(r'\.\s*(transaction|rollback)\s*\(\s*\)'), 'a transaction'),
    (re.compile(r'"[^"\n]*\b(SELECT\s+\S|INSERT\s+INTO|UPDATE\s+\w+\s+SET|DELETE\s+FROM|CREATE\s+(UNIQUE\s+)?'
                r'(TABLE|INDEX|TRIGGER|VIEW)|DROP\s+(TABLE|INDEX)|ALTER\s+TABLE|PRAGMA\s+\w)'), 'SQL text'),
]
found = []
for folder in folders:
    for f in sorted((root / folder).rglob('*')):
        if f.suffix not in ('.cpp', '.h'):
            continue
        for n, line in enumerate(f.read_text(encoding='utf-8').splitlines(), 1):
            if line.lstrip().startswith('//'):
                continue
            for pattern, what in forbidden:
                if pattern.search(line):
                    found.append(f'{f.relative_to(root)}:{n}: {what}: {line.strip()}')
if found:
    print('outside database/:')
    print('\n'.join(found))
    sys.exit(1)
