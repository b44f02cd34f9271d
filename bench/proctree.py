#!/usr/bin/env python3
"""CPU ticks and resident memory of a process and of the web engine helpers
below it, read from /proc.

  proctree.py PID   prints: own_ticks helper_ticks own_rss_kb helper_rss_kb ticks_per_second
"""
import os
import sys


def stat(pid):
    with open("/proc/%d/stat" % pid) as f:
        text = f.read()
    # The command name may hold blanks; the fields after it are fixed.
    comm = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    return comm, int(fields[1]), int(fields[11]) + int(fields[12])


def rss(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main(pid):
    procs = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                procs[int(name)] = stat(int(name))
            except (OSError, ValueError):
                pass
    helpers = []
    todo = [pid]
    while todo:
        parent = todo.pop()
        for child, (comm, ppid, _) in procs.items():
            if ppid == parent:
                todo.append(child)
                # Only the web engine's own processes: pppd and the like
                # are the lab's, not the window's.
                if comm.startswith("QtWebEngine"):
                    helpers.append(child)
    own_ticks = procs[pid][2]
    helper_ticks = sum(procs[h][2] for h in helpers)
    helper_rss = 0
    for h in helpers:
        try:
            helper_rss += rss(h)
        except OSError:
            pass
    print(own_ticks, helper_ticks, rss(pid), helper_rss, os.sysconf("SC_CLK_TCK"))


if __name__ == "__main__":
    main(int(sys.argv[1]))
