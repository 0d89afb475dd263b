"""The committed assets are what the generator draws, and the executable's icon shows the face with swapped colours."""

import pathlib
import sys
import unittest

sys.dont_write_bytecode = True

import artwork  # noqa: E402
import icongen  # noqa: E402
import ico  # noqa: E402
import png_codec  # noqa: E402

ASSETS = pathlib.Path(__file__).resolve().parents[2] / "assets"


def pixel(rgba, size, x, y):
    i = (y * size + x) * 4
    return tuple(rgba[i:i + 4])


class CommittedOutputs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.expected = icongen.outputs()

    def test_raw_images_and_text_files_are_byte_exact(self):
        for name in ("default_window_64.rgba", "default_tray_32.rgba", "qirano-ai-os.rc", "qirano-ai-os.desktop"):
            with self.subTest(name):
                self.assertEqual((ASSETS / name).read_bytes(), self.expected[name])

    def test_compressed_images_hold_the_drawn_pixels(self):
        # Compare pixels, not compressed bytes, which may differ between zlib builds.
        committed = ico.entries((ASSETS / "qirano-ai-os.ico").read_bytes())
        self.assertEqual([(w, h, bits) for w, h, bits, _ in committed],
                         [(s, s, 32) for s in icongen.EXECUTABLE_ICON_SIZES])
        for size, (_, _, _, png) in zip(icongen.EXECUTABLE_ICON_SIZES, committed):
            with self.subTest(size=size):
                self.assertEqual(png_codec.decode(png), (size, size, artwork.render(size, artwork.SWAPPED)))
        self.assertEqual(png_codec.decode((ASSETS / "qirano-ai-os.png").read_bytes()),
                         (256, 256, artwork.render(256)))


class ExecutableIconColours(unittest.TestCase):
    def test_light_frame_dark_face_white_eyes_at_every_size(self):
        for size in icongen.EXECUTABLE_ICON_SIZES:
            with self.subTest(size=size):
                rgba, g = artwork.render(size, artwork.SWAPPED), artwork.geometry(size)
                mid, last = size // 2, size - 1
                self.assertEqual(pixel(rgba, size, 0, 0)[3], 0)
                self.assertGreaterEqual(min(pixel(rgba, size, 0, mid)), 0xD8)
                face_below_eyes = int((g.eye_rows[1] + g.face[3]) / 2)
                self.assertEqual(pixel(rgba, size, mid, face_below_eyes), (0, 0, 0, 255))
                eye_row = int((g.eye_rows[0] + g.eye_rows[1]) / 2)
                for cx in g.eye_centres:
                    self.assertEqual(pixel(rgba, size, int(cx), eye_row), (255, 255, 255, 255))
                self.assertEqual(pixel(rgba, size, last, last)[3], 0)


class Geometry(unittest.TestCase):
    def test_every_size_is_centred(self):
        for size in icongen.EXECUTABLE_ICON_SIZES:
            with self.subTest(size=size):
                g = artwork.geometry(size)
                self.assertEqual((g.face[0] + g.face[2]) / 2, size / 2)
                self.assertEqual(sum(g.eye_centres) / 2, size / 2)
                self.assertLess(sum(g.eye_rows) / 2, size / 2)  # a little above the centre


if __name__ == "__main__":
    unittest.main()
