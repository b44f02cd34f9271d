#!/usr/bin/env python3
"""Checks that the source folders include each other only along the layer
arrows, and that only the window layers include QtWidgets or QtGui."""
import pathlib
import re
import sys

# Each folder and the folders it may include (besides itself).
LAYERS = {
    "core": set(),
    "host": {"core"},
    "service": {"core", "host"},
    "routing": {"core", "host"},
    "catalogue": {"core", "host", "service"},
    "connection": {"core", "host", "service", "routing", "catalogue"},
    "session": {"core", "host", "service", "routing", "catalogue", "connection"},
    "helper": {"core", "host", "service", "routing", "catalogue", "connection"},
    "ui": {"core", "host", "service", "routing", "catalogue", "connection", "session"},
    "app": {"core", "host", "service", "routing", "catalogue", "connection", "session", "ui", "helper"},
}
WINDOW_LAYERS = {"ui", "app"}
GUI = re.compile(r'#include\s*<(QtWidgets|QtGui|QtWebEngine\w*)/|#include\s*<Q(Widget|Application|Painter|Pixmap|Icon|Color|Font|MainWindow|Dialog|Label|PushButton|Menu|SystemTrayIcon|Clipboard|GuiApplication|KeyEvent|MouseEvent)\b')
OURS = re.compile(r'#include\s*"([a-z_]+)/')


def main():
    root = pathlib.Path(__file__).resolve().parent.parent / "src"
    faults = []
    for folder, allowed in LAYERS.items():
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                m = OURS.match(line.strip())
                if m and m.group(1) != folder and m.group(1) not in allowed:
                    faults.append(f"{path.relative_to(root)}:{number}: {folder} includes {m.group(1)}")
                if folder not in WINDOW_LAYERS and GUI.match(line.strip()):
                    faults.append(f"{path.relative_to(root)}:{number}: widgets outside the window layers")
    for fault in faults:
        print(fault)
    print(f"check-layers: {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
