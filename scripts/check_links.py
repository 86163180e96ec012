#!/usr/bin/python3
"""Compares what every target of the build includes with what it links.

    scripts/check_links.py BUILD_DIR

BUILD_DIR/vxai-targets.json is written by CMake at configure time
(cmake/VxaiTargets.cmake): each target of the source tree with its kind, its
files, its direct links and the links it passes on to its users.

A target fails the check when
  - it includes a header of one of our libraries that it does not link
    directly (test programs may reach it through the libraries they link);
  - it includes a third-party header whose library it does not reach through
    its links and their usage requirements (a test program also reaches what
    its library links privately: it reads the library's private headers);
  - a public header of a library includes a library that the library does not
    pass on to its users (links PUBLIC);
  - it links a library that none of its files includes, or passes one on to
    its users that none of its public headers includes;
  - it links something this script does not know (add it to THIRD_PARTY).
Exit status 0 when every target passes, 1 otherwise (one line per fault).
"""

import json
import os
import re
import sys

# Header name prefixes of third-party libraries and the link items that provide them.
THIRD_PARTY = [
    ("spdlog/", {"spdlog::spdlog"}),
    ("fmt/", {"fmt::fmt", "spdlog::spdlog"}),
    ("tl/expected.hpp", {"tl::expected"}),
    ("nlohmann/", {"nlohmann_json::nlohmann_json"}),
    ("tinyxml2.h", {"tinyxml2::tinyxml2"}),
    ("zlib.h", {"ZLIB::ZLIB"}),
    ("lz4", {"PkgConfig::LZ4"}),
    ("lzma.h", {"LibLZMA::LibLZMA"}),
    ("glm/", {"vxai_glm"}),
    ("asio", {"vxai_asio"}),
    ("OpenImageIO/", {"OpenImageIO::OpenImageIO"}),
    ("ft2build.h", {"Freetype::Freetype"}),
    ("CL/", {"OpenCL::OpenCL"}),
    ("lodepng.h", {"lodepng::lodepng"}),
    ("OpenColorIO/", {"PkgConfig::OCIO"}),
    ("opencv2/", {"opencv_core", "opencv_imgproc", "opencv_dnn"}),
    ("ceres/", {"Ceres::ceres"}),
    ("Eigen/", {"Eigen3::Eigen", "Ceres::ceres"}),
    ("boost/python/numpy", {"Boost::numpy311"}),
    ("boost/python", {"Boost::python311"}),
    ("Python.h", {"Python3::Python"}),
    ("civetweb.h", {"civetweb::civetweb"}),
    ("curl/", {"CURL::libcurl"}),
    ("openssl/", {"OpenSSL::Crypto", "OpenSSL::SSL"}),
    ("plist/", {"PkgConfig::PLIST"}),
    ("SDL2/", {"PkgConfig::SDL2", "SDL2::SDL2"}),
    ("SDL.h", {"PkgConfig::SDL2", "SDL2::SDL2"}),
    ("backends/imgui_impl_sdl", {"vxai_imgui_sdl"}),
    ("imgui", {"PkgConfig::IMGUI", "vxai_imgui_sdl"}),
    ("libav", {"PkgConfig::FFMPEG", "PkgConfig::HOSTFMT_AVUTIL"}),
    ("libsw", {"PkgConfig::FFMPEG"}),
    ("libraw/", {"PkgConfig::LIBRAW"}),
    ("gtest/", {"GTest::gtest", "GTest::gmock"}),
    ("gmock/", {"GTest::gmock"}),
    ("benchmark/", {"benchmark::benchmark"}),
    ("QtWidgets", {"Qt6::Widgets"}),
    ("QtGui", {"Qt6::Gui", "Qt6::Widgets"}),
    ("QtCore", {"Qt6::Core", "Qt6::Gui", "Qt6::Widgets"}),
    ("QtTest", {"Qt6::Test"}),
    ("QtSvg", {"Qt6::Svg"}),
    ("Qt", {"Qt6::Core", "Qt6::Gui", "Qt6::Widgets"}),
]
# Headers that include another library's headers for their users: a file that
# includes the first uses the second as well.
IMPLIES = {"boost/python": {"Python3::Python"}}

# Qt's class headers (<QObject>, <QWidget>) have no folder and no extension.
QT_CLASS = re.compile(r"^Q[A-Z]\w*$")

# Linked for symbols only; no header says so.
LINK_ONLY = {"Threads::Threads", "dl", "vxai_testing"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
HEADER_EXT = (".h", ".hpp", ".hh", ".inl")


def third_party_of(name):
    if QT_CLASS.match(name):
        return "Qt", THIRD_PARTY[-1][1]
    for prefix, links in THIRD_PARTY:
        if name.startswith(prefix):
            return prefix, links
    return None, None


def known_link(item):
    return item in LINK_ONLY or any(item in links for _, links in THIRD_PARTY)


class Build:
    def __init__(self, manifest):
        with open(manifest, encoding="utf-8") as f:
            data = json.load(f)
        self.aliases = data["aliases"]
        self.targets = {t["name"]: t for t in data["targets"]}
        for t in self.targets.values():
            # "::@(...)" items mark links added from another folder's CMakeLists.txt.
            t["links"] = [self.resolve(x) for x in t["links"] if not x.startswith("::@")]
            t["interface"] = [self.resolve(x) for x in t["interface"] if not x.startswith("::@")]
        # Header-only libraries that own single files of another library's folder.
        self.file_owner = {f: t["name"] for t in self.targets.values()
                           if t["public_files"] and not t["public_dirs"] for f in t["public_files"]}
        # Header folders of our libraries: public include/ of every library, and
        # its private src/ for itself and its test programs.
        self.public_dirs = []
        self.private_dirs = []
        for t in self.targets.values():
            for d in t["public_dirs"]:
                self.public_dirs.append((d, t["name"]))
            for d in t["private_dirs"]:
                self.private_dirs.append((d, t["name"]))

    def resolve(self, item):
        m = re.fullmatch(r"\$<LINK_ONLY:(.*)>", item)
        if m:
            return "$LINK_ONLY:" + self.resolve(m.group(1))
        return self.aliases.get(item, item)

    def usage_closure(self, name, seen=None):
        """What a user of `name` may include: name and, recursively, what it passes on."""
        seen = set() if seen is None else seen
        if name in seen:
            return seen
        seen.add(name)
        t = self.targets.get(name)
        if t:
            for x in t["interface"]:
                if not x.startswith("$LINK_ONLY:"):
                    self.usage_closure(x, seen)
        return seen

    def owner_of(self, path, includer_target):
        if path in self.file_owner:
            return self.file_owner[path]
        for d, owner in self.public_dirs:
            if path.startswith(d + os.sep):
                return owner
        for d, owner in self.private_dirs:
            if path.startswith(d + os.sep) and owner in (includer_target["name"], includer_target.get("tests_of")):
                return owner
        return None

    def find_header(self, name, includer, target):
        """The file of the source tree an include names, with its owning library."""
        candidates = [os.path.join(os.path.dirname(includer), name)]
        candidates += [os.path.join(d, name) for d, _ in self.public_dirs]
        candidates += [os.path.join(d, name) for d, o in self.private_dirs
                       if o in (target["name"], target.get("tests_of"))]
        for c in candidates:
            if os.path.isfile(c):
                c = os.path.normpath(c)
                return c, self.owner_of(c, target)
        return None, None


def scan(build, target):
    """{library: [(file, public?)]} of everything the target's files include."""
    uses = {}
    queue = [(f, f in target["public_files"]) for f in target["files"]]
    seen = set(f for f, _ in queue)
    while queue:
        path, public = queue.pop()
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        for _, name in INCLUDE.findall(text):
            lib = None
            found, owner = build.find_header(name, path, target)
            if found:
                if owner is None:
                    # A helper header that belongs to no library (a test
                    # fixture): what it includes counts as the includer's.
                    if found not in seen:
                        seen.add(found)
                        queue.append((found, public))
                    continue
                if owner == target["name"]:
                    continue
                if owner == target.get("tests_of") and not any(found.startswith(d + os.sep)
                                                               for d, _ in build.public_dirs):
                    # A test reading its library's private header uses what that header includes.
                    if found not in seen:
                        seen.add(found)
                        queue.append((found, public))
                    continue
                lib = (owner, {owner})
            else:
                prefix, links = third_party_of(name)
                if not prefix:
                    continue  # the standard library or the system
                lib = (prefix, links)
            entry = uses.setdefault(lib[0], {"links": lib[1], "also": set(), "where": []})
            entry["where"].append((path, public))
            for prefix, implied in IMPLIES.items():
                if name.startswith(prefix):
                    entry["also"] |= implied
    return uses


def check(build, source_dir):
    faults = []
    rel = lambda p: os.path.relpath(p, source_dir)
    for name, t in sorted(build.targets.items()):
        if t["kind"] == "wrapper" or not t["files"]:
            continue  # a header-only wrapper, or a library without sources yet
        direct = {x.replace("$LINK_ONLY:", "") for x in t["links"]}
        reach = set()
        for d in direct:
            reach |= build.usage_closure(d)
        lib = build.targets.get(t.get("tests_of") or "")
        if lib:
            # A test program sees its library's private headers, and with them
            # what the library links privately.
            for d in lib["links"]:
                reach |= build.usage_closure(d.replace("$LINK_ONLY:", ""))
        passed_on = {x for x in t["interface"] if not x.startswith("$LINK_ONLY:")}
        passed_reach = set()
        for p in passed_on:
            passed_reach |= build.usage_closure(p)
        uses = scan(build, t)
        ours = set(build.targets)

        for lib, u in sorted(uses.items()):
            first_party = lib in ours
            pool = reach if (not first_party or t["kind"] == "test") else direct
            where = u["where"][0][0]
            if not (u["links"] & pool):
                how = "link" if first_party and t["kind"] != "test" else "reach through its links"
                faults.append(f"{name}: {rel(where)} includes {lib} but does not {how} {' or '.join(sorted(u['links']))}")
                continue
            public_where = [w for w, pub in u["where"] if pub]
            if public_where and not (u["links"] & passed_reach):
                faults.append(f"{name}: public header {rel(public_where[0])} includes {lib}, "
                              f"which {name} does not pass on (link it PUBLIC)")

        provided = set()
        provided_public = set()
        for lib, u in uses.items():
            provided |= u["links"] | u["also"]
            if any(pub for _, pub in u["where"]):
                provided_public |= u["links"] | u["also"]
        provided_public |= set(t.get("passes_on", []))
        for d in sorted(direct):
            if d in LINK_ONLY:
                continue
            if d not in ours and not known_link(d):
                faults.append(f"{name}: links {d}, which scripts/check_links.py does not know (add its headers)")
                continue
            if d not in provided:
                faults.append(f"{name}: links {d} but none of its files includes it")
            elif d in passed_on and t["kind"] == "library" and d not in provided_public:
                faults.append(f"{name}: passes {d} on to its users (PUBLIC) but no public header includes it")
    return faults


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    manifest = os.path.join(sys.argv[1], "vxai-targets.json")
    build = Build(manifest)
    faults = check(build, build_source_dir(manifest))
    for f in faults:
        print(f)
    print(f"{len(build.targets)} targets checked, {len(faults)} faults")
    return 1 if faults else 0


def build_source_dir(manifest):
    with open(manifest, encoding="utf-8") as f:
        return json.load(f)["source_dir"]


if __name__ == "__main__":
    sys.exit(main())
