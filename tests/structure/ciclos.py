#!/usr/bin/env python3
"""Fails when the files of a folder include each other in a circle (a.h -> b.h -> a.h)."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
folder = sys.argv[2]
include = re.compile(r'#include "(' + re.escape(folder) + r'/[^"]+)"')
graph = {}
for f in sorted((root / folder).glob('*.[hc]*')):
    name = f'{folder}/{f.name}'
    graph[name] = [m.group(1) for m in include.finditer(f.read_text(encoding='utf-8'))]
    # a source file and its header are one unit
for name in list(graph):
    if name.endswith('.cpp'):
        header = name[:-4] + '.h'
        graph.setdefault(header, [])
        graph[header] = graph[header] + [d for d in graph.pop(name) if d != header]

state = {}
def visit(node, path):
    state[node] = 'open'
    for nxt in graph.get(node, []):
        if state.get(nxt) == 'open':
            print('include cycle: ' + ' -> '.join(path + [node, nxt]))
            sys.exit(1)
        if nxt not in state:
            visit(nxt, path + [node])
    state[node] = 'done'

for node in graph:
    if node not in state:
        visit(node, [])
print(f'{folder}: {len(graph)} units, no include cycle')
