"""The frame captures of the effect's renders as the Balance job sends them
to a stand-in server: a full-size frame (720 pixels wide) is captured the
right way up, also with its bounds away from the origin; a frame of 719
pixels and a thumbnail leave the last capture as it was; a frame drawn as
several windows (tiles) is captured once all of it is drawn, on the CPU and
OpenCL paths."""

import base64
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from matchserver_support import BUILT, FakeServer, PluginHost, config_text, vp  # noqa: E402


def answer(job):
    wheel = lambda m: {"master": m, "rgb": [m, m, m]}  # noqa: E731
    cdl = {"contrast": 1.0, "pivot": 0.4, "saturation": 1.0, "temperature": 0.0, "liftValue": wheel(0.0),
           "gammaValue": wheel(1.0), "gainValue": wheel(1.0),
           "plValue": {"cmy": [0.0, 0.0, 0.0], "luma": 0.0, "rgb": [0.0, 0.0, 0.0]}}
    return {"cdl": cdl, "imgCdl": None, "imgPM": None, "lut": None, "jobId": job}


@unittest.skipUnless(BUILT, "vxai-ofxhost or the plug-in bundle is not built")
class CaptureTest(unittest.TestCase):
    def balance_images(self, steps, *options):
        """The steps' results and the pictures their Balance jobs sent, the host run with the options."""
        images = []

        def on_job(index, msg_id, body, send):
            images.append(base64.b64decode("".join(body["target"]["data"].split())))
            send(vp.SV_MATCH_PERFORMED, answer(body["jobId"]))

        server = FakeServer(on_job)
        self.addCleanup(server.close)
        host = PluginHost()
        self.addCleanup(host.close)
        host.write_config(config_text("127.0.0.1", server.port))
        results, _ = host.run(steps, timeout=120, options=options)
        for s in results:
            if s["op"] == "render":
                self.assertEqual(s["status"], 0, s)
                self.assertEqual(s["setInRender"], [])
        self.assertEqual(len(images), sum(s["op"] == "press" for s in steps), host.log())
        return results, images

    def test_full_size_frames_only_the_right_way_up(self):
        def render(**picture):
            thumbnail = picture.pop("thumbnail", False)
            return {"op": "render", "instance": "a", "input": picture, "pixels": False, "thumbnail": thumbnail}

        press = {"op": "press", "instance": "a", "param": "balanceBtn"}
        _, images = self.balance_images([
            {"op": "create", "instance": "a"},
            render(width=720, height=405, ramp=True), press,
            render(width=720, height=405, ramp=True, origin=[100, 50]), press,
            render(width=719, height=405, fill=[0.5, 0.5, 0.5, 1]), press,
            render(width=1280, height=720, fill=[0.5, 0.5, 0.5, 1], thumbnail=True), press,
            render(width=720, height=405, fill=[0.5, 0.5, 0.5, 1]), press,
        ])
        ramp, moved, narrow, thumbnail, grey = images
        for image in images:
            self.assertEqual(len(image), 480 * 270 * 3)

        def pixel(image, x, y):  # rows from the top
            i = (y * 480 + x) * 3
            return image[i], image[i + 1], image[i + 2]

        # The ramp: red grows to the right, green to the top.
        self.assertGreater(pixel(ramp, 470, 135)[0], pixel(ramp, 10, 135)[0] + 100)
        self.assertGreater(pixel(ramp, 240, 5)[1], pixel(ramp, 240, 264)[1] + 100)
        self.assertEqual(moved, ramp)
        self.assertEqual(narrow, ramp)
        self.assertEqual(thumbnail, ramp)
        self.assertNotEqual(grey, ramp)
        self.assertEqual(len(set(grey[i:i + 3] for i in range(0, len(grey), 3))), 1)

    def test_tiled_frames_are_captured_once_whole(self):
        ramp = {"width": 720, "height": 405, "ramp": True}
        grey = {"width": 720, "height": 405, "fill": [0.5, 0.5, 0.5, 1]}
        press = {"op": "press", "instance": "a", "param": "balanceBtn"}
        for options in ((), ("--opencl",)):
            with self.subTest(options=options):
                def render(picture, **layout):
                    return dict({"op": "render", "instance": "a", "input": picture, "pixels": False,
                                 "opencl": bool(options)}, **layout)

                _, (whole, still_grey, half, tiled) = self.balance_images([
                    {"op": "create", "instance": "a"},
                    render(ramp), press,
                    render(grey), press,
                    # Half of the ramp's frame: not yet a frame, the grey stays.
                    render(ramp, tiles=[2, 1], window=[0, 0, 360, 405]), press,
                    # All of it in six windows, over rows stored top-down.
                    render(ramp, tiles=[3, 2], negativeRows=True), press,
                ], *options)
                self.assertNotEqual(still_grey, whole)
                self.assertEqual(half, still_grey)
                self.assertEqual(tiled, whole)


if __name__ == "__main__":
    unittest.main()
