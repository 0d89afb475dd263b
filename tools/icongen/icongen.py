#!/usr/bin/env python3
"""Draws the application icons and writes them, with the desktop entry and resource script, into assets/."""

import argparse
import pathlib
import sys

sys.dont_write_bytecode = True  # keep the source tree free of caches

import artwork  # noqa: E402
import ico  # noqa: E402
import png_codec  # noqa: E402

NAME = "qirano-ai-os"
EXECUTABLE_ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
APP_ICON_SIZE = 256

DESKTOP_ENTRY = f"""[Desktop Entry]
Type=Application
Name=QIRANO AI OS
Exec={NAME}
Icon={NAME}
Categories=Utility;
"""

RESOURCE_SCRIPT = f'32512 ICON "{NAME}.ico"\n'


def outputs():
    """{file name: bytes} of everything the generator owns in assets/."""
    return {
        "default_window_64.rgba": artwork.render(64),
        "default_tray_32.rgba": artwork.render(32),
        f"{NAME}.ico": ico.build([(s, png_codec.encode(s, s, artwork.render(s, artwork.SWAPPED)))
                                  for s in EXECUTABLE_ICON_SIZES]),
        f"{NAME}.rc": RESOURCE_SCRIPT.encode(),
        f"{NAME}.png": png_codec.encode(APP_ICON_SIZE, APP_ICON_SIZE, artwork.render(APP_ICON_SIZE)),
        f"{NAME}.desktop": DESKTOP_ENTRY.encode(),
    }


def hicolor_icons(icon_name):
    """{path under a hicolor theme folder: PNG bytes}: the Linux packages' icons, in every size the executable's
    icon has, in the Linux colours."""
    return {f"{s}x{s}/apps/{icon_name}.png": png_codec.encode(s, s, artwork.render(s)) for s in EXECUTABLE_ICON_SIZES}


def main():
    default_dir = pathlib.Path(__file__).resolve().parents[2] / "assets"
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", type=pathlib.Path, default=default_dir, help=f"output folder (default {default_dir})")
    parser.add_argument("--hicolor", metavar="ICON_NAME",
                        help="write only the packages' hicolor icons, named ICON_NAME, into the output folder")
    args = parser.parse_args()
    files = hicolor_icons(args.hicolor) if args.hicolor else outputs()
    for name, data in files.items():
        (args.out / name).parent.mkdir(parents=True, exist_ok=True)
        (args.out / name).write_bytes(data)
        print(f"wrote {args.out / name} ({len(data)} bytes)")


if __name__ == "__main__":
    main()
