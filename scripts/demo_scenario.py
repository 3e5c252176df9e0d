#!/usr/bin/env python3
"""Writes the stand-in app's scenario for the demo: the app expands the sample folder and
compresses each media file with a little progress, as the desktop app would."""
import json
import os
import sys

samples, output, path = sys.argv[1], sys.argv[2], sys.argv[3]
kinds = {".mov": "video", ".mp4": "video", ".jpg": "image", ".png": "image", ".mp3": "audio"}
files, unsupported = [], []
for folder, _, names in sorted(os.walk(samples)):
    for name in sorted(names):
        full = os.path.join(folder, name)
        kind = kinds.get(os.path.splitext(name)[1].lower())
        if kind is None:
            unsupported.append(full)
            continue
        files.append({"id": "f%d" % (len(files) + 1), "path": full, "mediaType": kind,
                      "relativeDir": os.path.relpath(folder, samples) if folder != samples else ""})

lines = [{"send": {"type": "accepted", "jobId": "demo-1", "files": files}}]
for item in files:
    for percent in (20, 45, 70, 95):
        lines.append({"delayMs": 120})
        lines.append({"send": {"type": "progress", "id": item["id"], "progress": percent}})
    size = os.path.getsize(item["path"])
    stem = os.path.splitext(os.path.basename(item["path"]))[0]
    ext = {"video": ".mp4", "image": ".jpg", "audio": ".mp3"}[item["mediaType"]]
    lines.append({"send": {"type": "file", "item": {
        "id": item["id"], "status": "done", "savedPath": os.path.join(output, stem + ext),
        "originalSize": size, "outputSize": size * 2 // 5}}})
lines.append({"send": {"type": "done"}})

preset = lambda pid, name, media: {"id": pid, "name": name, "mediaType": media, "isDefault": True,
                                   "output": {"saveLocation": "sameFolder"}, "summary": []}
scenario = {
    "settings": {
        "presets": [preset("v", "Standard", "video"), preset("i", "Web", "image"), preset("a", "Podcast", "audio")],
        "output": {"skipLargerOutputs": True, "preserveFolderStructure": False, "replaceOriginalFiles": False,
                   "useHardwareAcceleration": True, "reachTargetSizesWithoutAcceleration": False},
        "outputExtensions": {"video": ["mp4", "mov"], "image": ["jpg", "png"], "audio": ["mp3"]},
    },
    "requests": {
        "expand": {"reply": {"type": "expanded", "files": files, "unsupported": unsupported}},
        "compress": {"lines": lines},
    },
    "idleExitMs": 500,
}
with open(path, "w", encoding="utf-8") as f:
    json.dump(scenario, f, indent=1)
