#!/usr/bin/python3
"""Reads a built Windows executable back and checks what Windows reads from
it without running it: the header flags, the resources (icons, icon group,
version information, manifest) and the default window icon in its data.

    check_executable.py tivalona-client.exe resources/
    check_executable.py tivalona.exe resources/ --windowless

A windowless program (the keeper) carries the same resources, and no
window icon.

Uses Debian's python3-pefile for the PE structures; the version block and
the icon directory are decoded here, byte for byte.
"""

import struct
import sys
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

EXE = None
RESOURCES = None
WINDOWLESS = False

LANG_EN_US = 1033
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def resources(pe):
    """{(type, id): [(language, codepage, bytes)]} of every resource."""
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for lang in name.directory.entries:
                data = lang.data.struct
                blob = pe.get_data(data.OffsetToData, data.Size)
                key = (kind.id if kind.name is None else str(kind.name),
                       name.id if name.name is None else str(name.name))
                found.setdefault(key, []).append((lang.id, data.CodePage, blob))
    return found


def version_node(block, offset=0):
    """One node of a version block: (key, value bytes, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", block, offset)
    at = offset + 6
    key_end = at
    while block[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = block[at:key_end].decode("utf-16-le")
    at = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if kind == 1 else value_length
    value = block[at:at + value_size]
    at = (at + value_size + 3) & ~3
    children = []
    end = offset + length
    while at < end:
        child = version_node(block, at)
        children.append(child)
        at = (child[3] + 3) & ~3
    return key, value, children, end


def text_value(value):
    text = value.decode("utf-16-le")
    assert text.endswith("\0"), "a version text ends with a terminating NUL"
    return text[:-1]


class Executable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(EXE)
        cls.found = resources(cls.pe)
        with open(EXE, "rb") as f:
            cls.raw = f.read()

    def single(self, kind, ident):
        entries = self.found.get((kind, ident))
        self.assertIsNotNone(entries, "resource %s/%s is missing" % (kind, ident))
        self.assertEqual(len(entries), 1, "one language of %s/%s" % (kind, ident))
        language, codepage, blob = entries[0]
        self.assertEqual(language, LANG_EN_US)
        self.assertEqual(codepage, 0)
        return blob

    def test_header(self):
        pe = self.pe
        self.assertEqual(pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
        self.assertEqual(pe.OPTIONAL_HEADER.Magic, 0x20B)  # PE32+
        self.assertEqual(pe.OPTIONAL_HEADER.Subsystem,
                         pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])
        self.assertEqual((pe.OPTIONAL_HEADER.MajorSubsystemVersion,
                          pe.OPTIONAL_HEADER.MinorSubsystemVersion), (6, 0))
        flags = pe.OPTIONAL_HEADER.DllCharacteristics
        for name in ("DYNAMIC_BASE", "HIGH_ENTROPY_VA", "NX_COMPAT", "TERMINAL_SERVER_AWARE"):
            bit = pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_" + name]
            self.assertTrue(flags & bit, name + " is set")
        # Randomisation needs the relocations kept.
        self.assertFalse(pe.FILE_HEADER.Characteristics
                         & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"])
        relocations = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
        self.assertGreater(relocations.Size, 0)
        self.assertGreater(pe.OPTIONAL_HEADER.ImageBase, 0xFFFFFFFF)  # above 4 GiB: 64-bit ASLR

    def test_only_the_listed_resources(self):
        self.assertEqual(sorted(self.found),
                         [(RT_ICON, 1), (RT_ICON, 2), (RT_ICON, 3), (RT_ICON, 4),
                          (RT_GROUP_ICON, 32512), (RT_VERSION, 1), (RT_MANIFEST, 1)])

    def test_icons_and_group(self):
        with open(RESOURCES + "/icon-256.png", "rb") as f:
            png = f.read()
        icon1 = self.single(RT_ICON, 1)
        self.assertEqual(icon1, png)
        width, height, depth, colour = struct.unpack_from(">IIBB", icon1, 16)
        self.assertEqual((icon1[12:16], width, height, depth, colour), (b"IHDR", 256, 256, 8, 6))

        sizes = {1: len(icon1)}
        for ident, edge in ((2, 48), (3, 32), (4, 16)):
            blob = self.single(RT_ICON, ident)
            header = struct.unpack_from("<IiiHHI", blob)
            self.assertEqual(header, (40, edge, edge * 2, 1, 32, 0))
            mask_stride = (edge + 31) // 32 * 4
            self.assertEqual(len(blob), 40 + edge * edge * 4 + mask_stride * edge)
            sizes[ident] = len(blob)

        group = self.single(RT_GROUP_ICON, 32512)
        self.assertEqual(struct.unpack_from("<HHH", group), (0, 1, 4))
        self.assertEqual(len(group), 6 + 4 * 14)
        entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(4)]
        self.assertEqual(entries, [
            (0, 0, 0, 0, 1, 32, sizes[1], 1),
            (48, 48, 0, 0, 1, 32, sizes[2], 2),
            (32, 32, 0, 0, 1, 32, sizes[3], 3),
            (16, 16, 0, 0, 1, 32, sizes[4], 4),
        ])

    def test_version_information(self):
        key, fixed, children, end = version_node(self.single(RT_VERSION, 1))
        self.assertEqual(key, "VS_VERSION_INFO")
        self.assertEqual(struct.unpack("<13I", fixed), (
            0xFEEF04BD, 0x00010000,
            0x00020000, 0x00070000,  # file version 2.0.7.0
            0x00020000, 0x00070000,  # product version 2.0.7.0
            0x3F, 0, 0x40004, 1, 0, 0, 0))
        self.assertEqual([child[0] for child in children], ["StringFileInfo", "VarFileInfo"])

        tables = children[0][2]
        self.assertEqual([table[0] for table in tables], ["000004b0"])
        strings = [(entry[0], text_value(entry[1])) for entry in tables[0][2]]
        self.assertEqual(strings, [
            ("ProductVersion", "2.0.7"),
            ("FileVersion", "2.0.7"),
            ("ProductName", "Тивалона"),
            ("FileDescription", "Тивалона"),
        ])

        variables = children[1][2]
        self.assertEqual([(var[0], var[1]) for var in variables],
                         [("Translation", b"\x00\x00\xb0\x04")])

    def test_manifest(self):
        manifest = self.single(RT_MANIFEST, 1)
        manifest.decode("utf-8")
        root = ElementTree.fromstring(manifest)
        ns = "{urn:schemas-microsoft-com:asm.v1}"
        self.assertEqual(root.tag, ns + "assembly")
        self.assertEqual(root.attrib, {"manifestVersion": "1.0"})
        # Nothing but the one dependency: no execution level, DPI awareness
        # or list of supported systems.
        self.assertEqual([child.tag for child in root], [ns + "dependency"])
        dependent = list(root[0])
        self.assertEqual([child.tag for child in dependent], [ns + "dependentAssembly"])
        identity = list(dependent[0])
        self.assertEqual([child.tag for child in identity], [ns + "assemblyIdentity"])
        self.assertEqual(identity[0].attrib, {
            "type": "win32",
            "name": "Microsoft.Windows.Common-Controls",
            "version": "6.0.0.0",
            "processorArchitecture": "*",
            "publicKeyToken": "6595b64144ccf1df",
            "language": "*",
        })
        self.assertEqual(list(identity[0]), [])

    def test_default_window_icon_in_data(self):
        if WINDOWLESS:
            self.skipTest("a windowless program")
        with open(RESOURCES + "/icon-256.rgba", "rb") as f:
            rgba = f.read()
        self.assertEqual(len(rgba), 262144)
        at = self.raw.find(rgba)
        self.assertGreaterEqual(at, 0, "the raw 256 x 256 RGBA pixels are in the file")
        section = self.pe.get_section_by_offset(at)
        self.assertIsNotNone(section)
        self.assertFalse(section.Characteristics
                         & pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"])


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4) or sys.argv[3:] not in ([], ["--windowless"]):
        sys.exit("usage: check_executable.py program.exe resources-folder [--windowless]")
    EXE, RESOURCES = sys.argv[1], sys.argv[2]
    WINDOWLESS = sys.argv[3:] == ["--windowless"]
    unittest.main(argv=[sys.argv[0], "-v"])
