#!/usr/bin/env python3
"""Checks an installed Tunora tree, made either by `cmake --install` or by
unpacking the Debian package that cpack builds, and starts the installed player.

  check_install.py install|deb BUILD_DIR CMAKE

install: `cmake --install BUILD_DIR --prefix <scratch>/usr`
deb:     `cpack -G DEB` from BUILD_DIR's CPackConfig.cmake, then `dpkg-deb -x`
         into a scratch root; also checks the package's control data.
Then, on the tree: programs, libraries and data where they belong and nothing
else (no tests, benchmarks, fuzz replays or developer tools); the desktop
files; RPATHs that stay inside the tree; and `Tunora --headless --screenshot`
from the installed bin/ writes an 800 x 480 frame of the main window, keeps
the user's data in the XDG folders below a scratch HOME and writes nothing
into the installed tree.
"""
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

PROGRAMS = {"Tunora", "tsinfo", "tsgen"}
DATA = ["Setting.xml", "String.xml", "Playlist.xml", "skins.xml"]
APP_ID = "org.tunora.Tunora"
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
# Developer tools built into the program folder that users do not get.
NOT_INSTALLED = {"enginectl", "skingen", "skinsheet", "gfx-demo", "platform-demo"}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def png_info(path):
    """Width, height and the set of distinct pixels of an 8-bit PNG (RGB or RGBA)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        return width, height, None
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    previous = bytearray(stride)
    pixels = set()
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            left = row[i - bpp] if i >= bpp else 0
            up = previous[i]
            corner = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        if y % 8 == 0:
            for x in range(0, width, 4):
                pixels.add(bytes(row[x * bpp:x * bpp + bpp]))
        previous = row
    return width, height, pixels


def tree(root):
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in files + [d for d in dirs if os.path.islink(os.path.join(folder, d))]:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def runpaths(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=False).stdout
    paths = []
    for line in out.splitlines():
        if "(RUNPATH)" in line or "(RPATH)" in line:
            paths.append(line.split("[", 1)[1].rstrip("]"))
    return paths


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def check_layout(prefix, build):
    files = tree(prefix)
    top = {f.split(os.sep)[0] for f in files}
    if top - {"bin", "lib", "share"}:
        fail(f"unexpected top-level folders: {sorted(top - {'bin', 'lib', 'share'})}")

    programs = set(PROGRAMS)
    if os.path.exists(os.path.join(build, "bin", "Dashlift")):
        programs.add("Dashlift")
    installed_programs = {f[4:] for f in files if f.startswith("bin/")}
    if installed_programs != programs:
        fail(f"bin/ holds {sorted(installed_programs)}, expected {sorted(programs)}")

    built_libraries = {os.path.basename(p) for p in glob.glob(os.path.join(build, "bin", "lib*.so"))}
    installed_libraries = {f[len("lib/tunora/"):] for f in files if f.startswith("lib/tunora/")}
    if built_libraries - installed_libraries:
        fail(f"libraries not installed: {sorted(built_libraries - installed_libraries)}")
    if installed_libraries - built_libraries:
        fail(f"lib/tunora holds files the build does not ship: {sorted(installed_libraries - built_libraries)}")
    stray_lib = {f for f in files if f.startswith("lib/") and not f.startswith("lib/tunora/")}
    if stray_lib:
        fail(f"files in lib/ outside lib/tunora: {sorted(stray_lib)}")

    for name in DATA:
        installed = os.path.join(prefix, "share", "tunora", name)
        if not os.path.isfile(installed):
            fail(f"share/tunora/{name} missing")
            continue
        with open(installed, "rb") as a, open(os.path.join(build, "bin", name), "rb") as b:
            if a.read() != b.read():
                fail(f"share/tunora/{name} differs from the build's copy")
    built_skin = {os.path.relpath(p, os.path.join(build, "bin"))
                  for p in glob.glob(os.path.join(build, "bin", "skins", "**", "*.*"), recursive=True)}
    installed_skin = {f[len("share/tunora/"):] for f in files if f.startswith("share/tunora/skins/")}
    if not built_skin or built_skin - installed_skin:
        fail(f"skin files not installed: {sorted(built_skin - installed_skin)[:5]} (of {len(built_skin)})")

    # Nothing of the tests, benchmarks, fuzz replays or developer tools.
    unwanted = set(NOT_INSTALLED)
    for sub in ("tests", "bench", "fuzz"):
        unwanted |= {os.path.basename(p) for p in glob.glob(os.path.join(build, sub, "*"))}
    unwanted -= built_libraries | programs  # tests may keep copies of the shipped modules beside them
    leaked = {f for f in files if os.path.basename(f) in unwanted}
    if leaked:
        fail(f"test, benchmark or tool files installed: {sorted(leaked)[:8]}")

    desktop = f"share/applications/{APP_ID}.desktop"
    if desktop not in files:
        fail(f"{desktop} missing")
    else:
        with open(os.path.join(prefix, desktop), encoding="utf-8") as f:
            text = f.read()
        if "MimeType=video/mp2t;" not in text or "Exec=Tunora" not in text or f"Icon={APP_ID}" not in text:
            fail(f"{desktop} lacks the program, its icon or the video/mp2t association")
    if f"share/metainfo/{APP_ID}.metainfo.xml" not in files:
        fail("AppStream metadata missing")
    for size in ICON_SIZES:
        icon = f"share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png"
        if icon not in files:
            fail(f"{icon} missing")
            continue
        width, height, pixels = png_info(os.path.join(prefix, icon))
        if (width, height) != (size, size) or (pixels is not None and len(pixels) < 3):
            fail(f"{icon} is {width}x{height} with {len(pixels or [])} colours")
    for program in programs:
        if f"share/man/man1/{program}.1.gz" not in files:
            fail(f"manual page of {program} missing")
    for doc in ("copyright", "changelog.gz"):
        if f"share/doc/tunora/{doc}" not in files:
            fail(f"share/doc/tunora/{doc} missing")

    # Every program and library finds its libraries inside the tree.
    for f in sorted(files):
        path = os.path.join(prefix, f)
        if os.path.islink(path) or not os.path.isfile(path) or not is_elf(path):
            continue
        want = "$ORIGIN/../lib/tunora" if f.startswith("bin/") else "$ORIGIN"
        found = runpaths(path)
        if found != [want]:
            fail(f"{f}: RUNPATH {found}, expected ['{want}']")


def run_player(prefix, scratch):
    home = os.path.join(scratch, "home")
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("XDG_", "TUNORA_", "LD_LIBRARY_PATH", "SDL_"))}
    env["HOME"] = home
    # Apart from any player the user runs, so the single-instance rule does not bite.
    for name, sub in (("TUNORA_WINDOW_PEER_DIR", "peers"), ("XDG_RUNTIME_DIR", "runtime")):
        env[name] = os.path.join(scratch, sub)
        os.makedirs(env[name], mode=0o700, exist_ok=True)
    before = tree(prefix)
    shot = os.path.join(scratch, "frame.png")
    try:
        run = subprocess.run([os.path.join(prefix, "bin", "Tunora"), "--headless", "--screenshot", shot],
                             env=env, cwd=scratch, capture_output=True, text=True, timeout=240, check=False)
    except subprocess.TimeoutExpired:
        fail("the installed Tunora did not finish within 240 s")
        return
    if run.returncode != 0 or not os.path.isfile(shot):
        fail(f"the installed Tunora failed ({run.returncode}): {run.stdout[-500:]} {run.stderr[-500:]}")
        return
    width, height, pixels = png_info(shot)
    if (width, height) != (800, 480):
        fail(f"screenshot is {width}x{height}")
    elif pixels is not None and len(pixels) < 16:
        fail(f"screenshot shows only {len(pixels)} colours: the main window did not draw")
    if tree(prefix) != before:
        fail(f"the player wrote into the installed tree: {sorted(tree(prefix) ^ before)[:5]}")
    settings = os.path.join(home, ".config", "tunora", "Ondavue", "Setting.xml")
    if not os.path.isfile(settings):
        fail(f"the user's settings are not in the XDG config folder: {sorted(tree(home))[:10]}")
    print(f"installed player wrote {shot} ({width}x{height})")


def build_package(build, cmake, scratch):
    cpack = os.path.join(os.path.dirname(cmake), "cpack")
    out = os.path.join(scratch, "package")
    run = subprocess.run([cpack, "-G", "DEB", "-B", out, "--config", os.path.join(build, "CPackConfig.cmake")],
                         cwd=build, capture_output=True, text=True, check=False)
    debs = glob.glob(os.path.join(out, "*.deb"))
    if run.returncode != 0 or len(debs) != 1:
        fail(f"cpack failed: {run.stdout[-2000:]} {run.stderr[-2000:]}")
        return None
    deb = debs[0]
    info = subprocess.run(["dpkg-deb", "-f", deb], capture_output=True, text=True, check=True).stdout
    fields = {}
    for line in info.splitlines():
        if ":" in line and not line.startswith(" "):
            key, value = line.split(":", 1)
            fields[key.strip()] = value.strip()
    if fields.get("Package") != "tunora":
        fail(f"package name {fields.get('Package')}")
    depends = fields.get("Depends", "")
    # Computed from the binaries (shlibdeps), plus the fonts.
    for needed in ("libc6", "libstdc++6", "libsdl2", "libxml2", "libfreetype6", "fonts-noto-cjk"):
        if needed not in depends:
            fail(f"Depends lacks {needed}: {depends}")
    contents = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout
    for line in contents.splitlines():
        name = line.split()[-1] if "->" not in line else line.split()[-3]
        if not (name == "./" or name.startswith("./usr/")):
            fail(f"package file outside /usr: {name}")
    root = os.path.join(scratch, "root")
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    print(f"built {os.path.basename(deb)}; Depends: {depends}")
    return os.path.join(root, "usr")


def main(argv):
    if len(argv) != 4 or argv[1] not in ("install", "deb"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    mode, build, cmake = argv[1], os.path.abspath(argv[2]), argv[3]
    scratch = tempfile.mkdtemp(prefix="tunora-install-")
    try:
        if mode == "install":
            prefix = os.path.join(scratch, "usr")
            run = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                                 capture_output=True, text=True, check=False)
            if run.returncode != 0:
                fail(f"cmake --install failed: {run.stderr[-2000:]}")
                return 1
        else:
            prefix = build_package(build, cmake, scratch)
            if prefix is None:
                return 1
        check_layout(prefix, build)
        run_player(prefix, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print(f"{len(failures)} problem(s) with the {mode} tree")
        return 1
    print(f"the {mode} tree is complete")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
