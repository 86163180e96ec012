// Movie rendering end to end: clips made by ffmpeg, movies checked with
// ffprobe, the grade checked against OpenColorIO's CDLTransform.

#include "AppHarness.h"
#include "RenderWorld.h"
#include "app-context/render/App_ImportExport.h"
#include "app-context/render/ExportUtils.h"
#include "app-context/render/ImportExportEvents.h"
#include "app-context/render/MovieRender.h"

#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "GPU/Context.h"
#include "MediaEngine/media-engine.h"
#include "VxaiTesting/TestEnvironment.h"

#include "../../../../libs/Shared/tests/grade/OcioCdlReference.h"

#include <OpenColorIO/OpenColorIO.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace vxai {
namespace {

namespace fs = std::filesystem;
namespace OCIO = OCIO_NAMESPACE;

// Runs ffmpeg through the shell. Only the output path is quoted here, so `input` and `codec` are
// spliced in as raw shell text and must bring their own quotes where they need them. An empty
// `codec` leaves the choice to ffmpeg, which goes by the file extension (the PNG stills). The
// fatal assert leaves only this helper: a caller carries on after a failed clip.
void MakeClip(const fs::path& path, const std::string& input, const std::string& codec) {
    const auto r = testing::RunCommand(fmt::format("ffmpeg -nostdin -v error -y {} {} '{}' 2>&1", input, codec,
                                                   path.string()));
    ASSERT_EQ(r.status, 0) << r.out;
}

// ffprobe's view of the first video stream, frames counted by decoding.
std::map<std::string, std::string> Probe(const fs::path& path) {
    // The exit status is not looked at. A movie ffprobe cannot read gives a map without the
    // expected keys, and since the tests read it with operator[], a missing key comes back as an
    // empty string and fails their comparison.
    const auto r = testing::RunCommand(
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
        "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames,profile -of default=nw=1 '" +
        path.string() + "'");
    std::map<std::string, std::string> out;
    std::istringstream in(r.out);
    // Each line is `key=value`, split at the first '='; a line without one is skipped.
    for (std::string line; std::getline(in, line);)
        if (auto eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    return out;
}

// Decodes one frame, counted from 0, to interleaved 16-bit R, G, B: width * height * 3 values. The
// raw file is written beside the movie, so a test that lists the output folder must not call this
// first. A frame past the end gives an empty vector, which is why callers check the size before
// they index.
std::vector<uint16_t> DecodeRgb48(const fs::path& path, int frame) {
    const fs::path raw = path.string() + ".rgb48";
    // The comma inside `eq(n\,1)` is escaped because a bare comma would end the select filter and
    // start another one.
    const auto r = testing::RunCommand(fmt::format(
        "ffmpeg -nostdin -v error -y -i '{}' -vf 'select=eq(n\\,{})' -frames:v 1 -f rawvideo -pix_fmt rgb48le '{}' 2>&1",
        path.string(), frame, raw.string()));
    EXPECT_EQ(r.status, 0) << r.out;
    std::ifstream f(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<uint16_t> v(bytes.size() / 2);
    std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
}

// The clips are made once per suite and shared by every test. Tests may add files to the media
// folder but must use new names, as later tests still read the common ones. The GPU context and
// the LUT cache are borrowed from the test helpers; only the path object belongs to the suite.
class MovieRenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ctx = &testing::RenderContext();
        cache = &testing::RenderCache();
        media = new fs::path(testing::MakeTempDir("movie-media"));
        // 48 frames at 25 fps, 48 at 24000/1001, 12 of an odd size, a still.
        MakeClip(*media / "clip.mov", "-f lavfi -i testsrc2=size=160x90:rate=25 -frames:v 48", "-c:v prores_ks");
        MakeClip(*media / "ntsc.mov", "-f lavfi -i testsrc2=size=160x90:rate=24000/1001 -frames:v 48",
                 "-c:v prores_ks");
        MakeClip(*media / "odd.mov", "-f lavfi -i testsrc2=size=90x50:rate=25 -frames:v 12", "-c:v prores_ks");
        MakeClip(*media / "still.png", "-f lavfi -i testsrc2=size=160x90 -frames:v 1", "");
        // Lossless RGB: the reference sees exactly the pixels the render reads.
        MakeClip(*media / "chart.mov", "-f lavfi -i testsrc2=size=160x90:rate=25 -frames:v 3", "-c:v png");
    }
    static void TearDownTestSuite() {
        delete media;
    }

    // A project with one shot per path, each on its own asset.
    static std::shared_ptr<ProjectState> ProjectOf(const std::vector<fs::path>& paths) {
        // A path given twice becomes two assets and two shots with the same name, since the name
        // is the file's stem. Movie names come from it, so this is how a test provokes a name
        // clash. The shots land in one scene in the order of `paths`, with their input transform
        // cleared.
        auto project = std::make_shared<ProjectState>();
        std::vector<Shot> shots;
        for (size_t i = 0; i < paths.size(); ++i) {
            const std::string asset = fmt::format("A{}", i);
            project->assets.emplace(asset, Asset(asset, paths[i]));
            Shot shot(fmt::format("S{}", i), paths[i].stem().string());
            shot.assetUUID = asset;
            shot.idtUUID.reset();
            shots.push_back(std::move(shot));
        }
        project->appendSceneWithNewShots(std::move(shots));
        return project;
    }

    // Fills a job with a fresh output folder, so equal movie names in different cases never meet.
    // The format stays at its default, which the tests that set none expect to be H.264 in an
    // .mp4. A test that keeps its own pointer to the project can still edit the shots until the
    // render runs.
    MovieRenderJob Job(std::shared_ptr<ProjectState> project, ExportRange range) {
        MovieRenderJob job;
        // Must come before the move on the next line, which leaves `project` null.
        job.shotUUIDs = GetAllShotUuids(project->timeline);
        job.project = std::move(project);
        job.lutCache = cache;
        job.gpuContext = ctx;
        // The grade test compares the render with the CDL alone, so the job must not name an
        // output transform that would change the pixels.
        job.outputColorSpace = "no-such-output-transform";
        job.selection = range;
        job.outputFolder = testing::MakeTempDir("movies");
        job.affix = "_vx";
        job.scratchRoot = *MakeScratchFolder();
        return job;
    }

    static inline gpu::Context* ctx = nullptr;
    static inline LUTCache* cache = nullptr;
    static inline fs::path* media = nullptr;
};

TEST_F(MovieRenderTest, TwoShotsOfOneClipGiveTwoNumberedH264Movies) {
    MovieRenderJob job = Job(ProjectOf({*media / "clip.mov", *media / "clip.mov"}), ExportRange::AllShots);
    float maxProgress = 0.0f;
    const MovieRenderReport report = RunMovieRender(job, [] { return false; }, [&](float p) {
        maxProgress = std::max(maxProgress, p);
    });
    // The streamed operand is evaluated only when the assertion fails, so the optional is
    // dereferenced only when it holds an error.
    ASSERT_FALSE(report.error) << *report.error;
    ASSERT_EQ(report.written.size(), 2u);
    EXPECT_EQ(report.written[0], job.outputFolder / "clip_vx.mp4");
    // Both shots are called "clip". The first movie takes the plain name and the second gets its
    // number after the affix, not between name and affix.
    EXPECT_EQ(report.written[1], job.outputFolder / "clip_vx_1.mp4");
    for (const fs::path& movie : report.written) {
        auto p = Probe(movie);
        EXPECT_EQ(p["codec_name"], "h264");
        EXPECT_EQ(p["pix_fmt"], "yuv420p");
        EXPECT_EQ(p["width"], "160");
        EXPECT_EQ(p["height"], "90");
        EXPECT_EQ(p["r_frame_rate"], "25/1");
        EXPECT_EQ(p["nb_read_frames"], "48");
    }
    // Progress is a fraction of the whole job: it may not pass 1, and it has to come close to it,
    // so a render that reports only its first movie would fail here.
    EXPECT_LE(maxProgress, 1.0f);
    EXPECT_GT(maxProgress, 0.9f);
    const auto [title, text] = MovieRenderSummary(job, report);
    EXPECT_EQ(title, "Export Finished");
    EXPECT_EQ(text, fmt::format("2 movies written to \"{}\": clip_vx.mp4, clip_vx_1.mp4.", job.outputFolder.string()));
}

TEST_F(MovieRenderTest, FormatsAndOddSourcesGiveEvenPicturesInTheirCodecs) {
    struct Case {
        ExportFormat format;
        const char* file;
        const char* codec;
        const char* pixFmt;
        const char* profile;
    };
    const Case cases[] = {
        {ExportFormat::H264, "odd_vx.mp4", "h264", "yuv420p", nullptr},
        {ExportFormat::ProRes422HQ, "odd_vx.mov", "prores", "yuv422p10le", "HQ"},
        // FFmpeg's ProRes decoder reports every 4444 stream at 12 bits.
        {ExportFormat::ProRes4444, "odd_vx.mov", "prores", "yuv444p12le", "4444"},
    };
    for (const Case& c : cases) {
        // The ProRes cases both write odd_vx.mov; a new job per case gives each its own folder, so
        // neither is numbered.
        MovieRenderJob job = Job(ProjectOf({*media / "odd.mov"}), ExportRange::AllShots);
        job.format = c.format;
        const MovieRenderReport report = RunMovieRender(job, [] { return false; }, {});
        ASSERT_EQ(report.written.size(), 1u) << c.file;
        EXPECT_EQ(report.written[0].filename(), c.file);
        auto p = Probe(report.written[0]);
        EXPECT_EQ(p["codec_name"], c.codec) << c.file;
        EXPECT_EQ(p["pix_fmt"], c.pixFmt) << c.file;
        // H.264 has no expected profile: a null pointer leaves the check out.
        if (c.profile) {
            EXPECT_EQ(p["profile"], c.profile) << c.file;
        }
        // 90x50 cropped to 16:9 is 89x50: the encoder gets 88x50.
        EXPECT_EQ(p["width"], "88") << c.file;
        EXPECT_EQ(p["height"], "50") << c.file;
        EXPECT_EQ(p["nb_read_frames"], "12") << c.file;
    }
}

TEST_F(MovieRenderTest, CombinedMovieHoldsStillsForASecondAndKeepsEachClipsDuration) {
    // `frames` is text because it is compared with ffprobe's output as it stands.
    struct Case {
        std::vector<fs::path> items;
        const char* frames;
    };
    const Case cases[] = {
        // A still at 24000/1001 fills 23 frames, then the 48 frames of the clip.
        {{*media / "still.png", *media / "ntsc.mov"}, "71"},
        // The 48 frames at 25 fps (1.92 s) keep their 1.92 s at 24000/1001: 46 frames.
        {{*media / "still.png", *media / "ntsc.mov", *media / "clip.mov"}, "117"},
    };
    // The movie runs at the rate of ntsc.mov although a still comes first and, in the second case,
    // a 25 fps clip follows. One second at 23.976 fps holds 23 whole frames, so 23 + 48 = 71. The
    // 1.92 s of clip.mov come to 1.92 * 23.976 = 46.03, so 46 more make 117.
    for (const Case& c : cases) {
        MovieRenderJob job = Job(ProjectOf(c.items), ExportRange::TimelineAsOneClip);
        float maxProgress = 0.0f;
        const MovieRenderReport report = RunMovieRender(job, [] { return false; }, [&](float p) {
            maxProgress = std::max(maxProgress, p);
        });
        ASSERT_EQ(report.written.size(), 1u);
        // The project was given no name, so the combined movie is called "Untitled" plus the
        // affix.
        EXPECT_EQ(report.written[0], job.outputFolder / "Untitled_vx.mp4");
        auto p = Probe(report.written[0]);
        EXPECT_EQ(p["r_frame_rate"], "24000/1001");
        EXPECT_EQ(p["nb_read_frames"], c.frames);
        EXPECT_EQ(p["width"], "160");
        EXPECT_EQ(p["height"], "90");
        EXPECT_LE(maxProgress, 1.0f);
    }
}

TEST_F(MovieRenderTest, InPointAfterTheStartKeepsProgressWithinOne) {
    auto project = ProjectOf({*media / "clip.mov"});
    // Times are in microseconds. The clip lasts 48 / 25 = 1.92 s, so 0.92 s remain, or 23 frames
    // at 25 fps. Progress taken from the position in the source over the trimmed length would
    // climb to 1.92 / 0.92, about 2.1, which is what the check on each reported value would catch.
    project->timeline.scenes[0].shots[0].setInOut(1'000'000, 1'920'000);  // from 1 s to the end
    MovieRenderJob job = Job(project, ExportRange::AllShots);
    std::vector<float> seen;
    const MovieRenderReport report = RunMovieRender(job, [] { return false; }, [&](float p) { seen.push_back(p); });
    ASSERT_EQ(report.written.size(), 1u);
    ASSERT_FALSE(seen.empty());
    for (float p : seen) EXPECT_LE(p, 1.0f);
    EXPECT_EQ(Probe(report.written[0])["nb_read_frames"], "23");
}

TEST_F(MovieRenderTest, GradeMatchesOpenColorIOCDLWithinFortyDecibels) {
    auto project = ProjectOf({*media / "chart.mov"});
    Shot& shot = project->timeline.scenes[0].shots[0];
    shot.CDL.saturation = 1.3;
    shot.CDL.contrast = 1.15;
    shot.CDL.gainValue = ColorWheelValue::fromRgb(glm::vec3(1.1f, 0.95f, 0.9f), ColorWheelValue::Gain);
    shot.CDL.liftValue = ColorWheelValue::fromRgb(glm::vec3(0.02f, -0.01f, 0.03f), ColorWheelValue::Lift);
    // The reference is built from the shot's own CDL after all edits to it, so OpenColorIO and the
    // render start from the same grade.
    const SOPValue sop = SOPValue::fromCDLValue(shot.CDL);
    MovieRenderJob job = Job(project, ExportRange::AllShots);
    // 4:4:4 keeps full colour resolution. With subsampled chroma the sharp edges of the test chart
    // would add error that has nothing to do with the grade.
    job.format = ExportFormat::ProRes4444;
    const MovieRenderReport report = RunMovieRender(job, [] { return false; }, {});
    ASSERT_EQ(report.written.size(), 1u);

    std::vector<uint16_t> source = DecodeRgb48(*media / "chart.mov", 1);
    const std::vector<uint16_t> rendered = DecodeRgb48(report.written[0], 1);
    // A failed decode gives an empty vector. These checks stop the test before the loop below
    // indexes both pictures with one counter. The clip is already 16:9 with even sides, so no crop
    // shifts the pixels against each other.
    ASSERT_EQ(source.size(), 160u * 90u * 3u);
    ASSERT_EQ(rendered.size(), source.size());

    std::vector<float> expected(source.begin(), source.end());
    for (float& v : expected) v /= 65535.0f;
    // The descriptor only points at `expected`, so applying the processor grades the buffer in
    // place.
    OCIO::PackedImageDesc desc(expected.data(), 160, 90, 3);
    testing::OcioCdlProcessor(sop)->apply(desc);

    double squared = 0.0;
    for (size_t i = 0; i < expected.size(); ++i) {
        // The grade can push values below 0 or above 1, which the decoded 16-bit picture cannot
        // hold. The reference is clamped to the same range, or clipped highlights would count as
        // errors.
        const double d = std::clamp(expected[i], 0.0f, 1.0f) - rendered[i] / 65535.0;
        squared += d * d;
    }
    // With a peak of 1, 40 dB means a mean squared error of 0.0001, a typical deviation of 0.01 or
    // about 2.5 steps of 255.
    const double psnr = 10.0 * std::log10(1.0 / (squared / static_cast<double>(expected.size())));
    EXPECT_GT(psnr, 40.0);
}

// One grade, one picture: the shot rendered alone ("All Shots") and as the
// timeline in one clip gives the same pixels, from a lossless RGB clip and
// from an H.264 one, into ProRes 4444 and H.264.
TEST_F(MovieRenderTest, AllShotsAndTimelineAsOneClipGiveTheSamePicture) {
    MakeClip(*media / "h264.mp4", "-f lavfi -i testsrc2=size=160x90:rate=25 -frames:v 3", "-c:v libx264 -pix_fmt yuv420p");
    // A clip as a camera or an editor hands it over: H.264 4:2:0 by ffmpeg's
    // own encoder, tagged BT.709 limited range.
    MakeClip(*media / "bt709.mp4", "-f lavfi -i testsrc2=size=320x180:rate=25 -frames:v 3",
             "-c:v libx264 -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709 "
             "-color_range tv");
    // A still in intra-frame codecs (a lossy H.264 frame depends on the
    // frames around it, and the two movies hold a still for different counts):
    // the one clip read it through another decoder than a movie of the still
    // alone, and showed it up to 0.4 % brighter.
    const struct {
        const char* clip;
        ExportFormat format;
    } cases[] = {{"chart.mov", ExportFormat::ProRes4444}, {"chart.mov", ExportFormat::H264},
                 {"h264.mp4", ExportFormat::ProRes4444},  {"h264.mp4", ExportFormat::H264},
                 {"bt709.mp4", ExportFormat::H264},       {"bt709.mp4", ExportFormat::ProRes422HQ},
                 {"still.png", ExportFormat::ProRes422HQ}, {"still.png", ExportFormat::ProRes4444}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + (c.format == ExportFormat::H264         ? " to H.264"
                                            : c.format == ExportFormat::ProRes4444 ? " to ProRes 4444"
                                                                                   : " to ProRes 422 HQ"));
        // Builds a new project and job for each call, so the two renders share no output folder.
        // Frame 1 is the second frame, so the clip or the held still must give at least two. If
        // nothing was written the result is empty and the size check below ends the test.
        auto render = [&](ExportRange range) {
            MovieRenderJob job = Job(ProjectOf({*media / c.clip}), range);
            job.format = c.format;
            const MovieRenderReport report = RunMovieRender(job, [] { return false; }, {});
            EXPECT_EQ(report.written.size(), 1u);
            return report.written.empty() ? std::vector<uint16_t>{} : DecodeRgb48(report.written[0], 1);
        };
        const std::vector<uint16_t> alone = render(ExportRange::AllShots);
        const std::vector<uint16_t> combined = render(ExportRange::TimelineAsOneClip);
        // Only bt709.mp4 is 320 x 180. Comparing with the source size also keeps two equally empty
        // results from passing as the same picture.
        ASSERT_EQ(alone.size(), (std::string(c.clip) == "bt709.mp4" ? 320u * 180u : 160u * 90u) * 3u);
        ASSERT_EQ(combined.size(), alone.size());
        int largest = 0;
        for (size_t i = 0; i < alone.size(); ++i) largest = std::max(largest, std::abs(int(alone[i]) - int(combined[i])));
        // No tolerance: for one source and one format, both routes must hand the encoder identical
        // frames.
        EXPECT_EQ(largest, 0) << "the two renders differ by up to " << largest << " of 65535";
    }
}

TEST_F(MovieRenderTest, SmallAndSquareStillsRenderCutNotSquashed) {
    // Rows alternately black and white: a cut keeps every row black or white,
    // a squash or a stretch blends neighbouring rows into greys.
    const auto stripes = [](int side, const fs::path& path) {
        // The filter graph carries its own single quotes because MakeClip does not quote its
        // input, and the shell would otherwise trip over the parentheses. Row 0 has mod(0,2) = 0
        // and is black, row 1 is white, and so on.
        MakeClip(path,
                 fmt::format("-f lavfi -i 'nullsrc=size={0}x{0},format=rgb24,geq=r=255*mod(Y\\,2):"
                             "g=255*mod(Y\\,2):b=255*mod(Y\\,2)' -frames:v 1",
                             side),
                 "");
    };
    // Expected sizes follow from a 16:9 cut, rounded, then taken down to even sides. Side 10: 10 *
    // 9 / 16 = 5.6, so 6. Side 11: 6.2 gives 6, and the width 11 drops to 10. Side 16: 9 drops to
    // 8. Side 1 would drop to nothing and gets the smallest movie, 2 x 2.
    const struct {
        int side;
        const char* width;
        const char* height;
    } cases[] = {{1, "2", "2"}, {10, "10", "6"}, {11, "10", "6"}, {16, "16", "8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{0} x {0} still", c.side));
        const fs::path still = *media / fmt::format("stripes{}.png", c.side);
        stripes(c.side, still);
        MovieRenderJob job = Job(ProjectOf({still}), ExportRange::AllShots);
        job.format = ExportFormat::ProRes4444;
        const MovieRenderReport report = RunMovieRender(job, [] { return false; }, {});
        // Records the failure and goes on, so one bad size does not hide the results of the
        // others, as a fatal assertion would.
        if (report.written.size() != 1u) {
            ADD_FAILURE() << "not rendered";
            continue;
        }
        auto p = Probe(report.written[0]);
        EXPECT_EQ(p["width"], c.width);
        EXPECT_EQ(p["height"], c.height);
        if (c.side == 1) continue;  // one pixel scaled to the smallest movie: nothing to cut
        const std::vector<uint16_t> rgb = DecodeRgb48(report.written[0], 0);
        int grey = 0;
        // Distance to the nearer of black and white: 0 for either, about 32767 for an even blend
        // of two rows. The limit of 3000, under 5 % of the range, leaves room for codec loss only.
        for (uint16_t v : rgb) grey = std::max(grey, std::min<int>(v, 65535 - v));
        EXPECT_LT(grey, 3000) << "a row was blended with its neighbour: " << grey << " of 65535 from black or white";
    }
    // The one clip with a 1 x 1 still in it: written, the still held a second.
    MovieRenderJob job = Job(ProjectOf({*media / "stripes1.png", *media / "clip.mov"}), ExportRange::TimelineAsOneClip);
    const MovieRenderReport report = RunMovieRender(job, [] { return false; }, {});
    ASSERT_FALSE(report.error) << *report.error;
    ASSERT_EQ(report.written.size(), 1u);
    auto p = Probe(report.written[0]);
    // The still holds for one second at the clip's 25 fps: 25 + 48 = 73. The size is the clip's as
    // well, not the still's.
    EXPECT_EQ(p["nb_read_frames"], "73");
    EXPECT_EQ(p["width"], "160");
}

TEST_F(MovieRenderTest, StopKeepsFinishedMoviesAndLeavesNoPartialFile) {
    MovieRenderJob job = Job(ProjectOf({*media / "clip.mov", *media / "clip.mov"}), ExportRange::AllShots);
    // The flag stays set once raised. The two movies are equally long, so the first ends at about
    // 0.5 and a stop past 0.6 falls inside the second.
    bool stop = false;
    const MovieRenderReport report =
        RunMovieRender(job, [&] { return stop; }, [&](float p) { stop = stop || p > 0.6f; });
    EXPECT_TRUE(report.stopped);
    ASSERT_EQ(report.written.size(), 1u);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(job.outputFolder)) files.push_back(e.path());
    // One comparison for two rules: the finished movie is there, and nothing of the interrupted
    // one is. With a single entry expected, the unspecified order of the directory listing does
    // not matter.
    EXPECT_EQ(files, report.written);
    EXPECT_EQ(Probe(report.written[0])["nb_read_frames"], "48");
    const auto [title, text] = MovieRenderSummary(job, report);
    EXPECT_EQ(title, "Export Stopped");
    // The box names the movie written, not only its folder.
    EXPECT_EQ(text, fmt::format("Written: \"{}\".", report.written[0].string()));
}

TEST_F(MovieRenderTest, OutputThatCannotBeWrittenGivesAFailureNotice) {
    for (const ExportRange range : {ExportRange::AllShots, ExportRange::TimelineAsOneClip}) {
        MovieRenderJob job = Job(ProjectOf({*media / "clip.mov"}), range);
        const fs::path file = job.outputFolder / "a-file";
        std::ofstream(file) << "x";
        // Two bad folders: one is a regular file, the other does not exist and must be reported,
        // not created. Both paths are worked out before the first pass, so changing
        // `job.outputFolder` in the body does not alter the second.
        for (const fs::path& folder : {file, job.outputFolder / "missing"}) {
            job.outputFolder = folder;
            const MovieRenderReport report = RunMovieRender(job, [] { return false; }, {});
            EXPECT_TRUE(report.error.has_value());
            EXPECT_TRUE(report.written.empty());
            EXPECT_EQ(MovieRenderSummary(job, report).first, "Export Failed");
        }
    }
}

TEST(MovieRenderHelpers, AffixCannotLeaveTheOutputFolder) {
    EXPECT_EQ(SanitizeAffix("_vxai"), "_vxai");
    // Dots are kept; without separators they cannot climb out of the folder.
    EXPECT_EQ(SanitizeAffix("/../../etc/x"), "_.._.._etc_x");
    // The length is given because the string would otherwise end at the embedded zero byte.
    // Newline, backslash and zero each become one underscore.
    EXPECT_EQ(SanitizeAffix(std::string("a\nb\\c\0d", 7)), "a_b_c_d");
    // Long affixes are cut to 64 characters.
    EXPECT_EQ(SanitizeAffix(std::string(100, 'x')).size(), 64u);
}

TEST(MovieRenderHelpers, ScratchFoldersArePrivateAndDistinct) {
    const auto a = MakeScratchFolder();
    const auto b = MakeScratchFolder();
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    // The mask drops bits outside the owner, group and others triplets, such as sticky, so only
    // access is compared: full for the owner, none for anyone else.
    EXPECT_EQ(fs::status(*a).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::remove_all(*a);
    fs::remove_all(*b);
}

TEST(MovieRenderHelpers, ShotListsFollowTheSelectionKind) {
    ProjectState project;
    std::vector<Shot> first, second;
    for (const char* id : {"C", "A"}) first.emplace_back(id, id);
    for (const char* id : {"E", "B"}) second.emplace_back(id, id);
    // Only E is marked. The ids are out of alphabetical order on purpose of the checks below: a
    // sorted result would not match timeline order.
    second[0].isSelected = true;
    project.appendSceneWithNewShots(first);
    project.appendSceneWithNewShots(second);
    using V = std::vector<std::string>;
    EXPECT_EQ(ShotsForRender(project, std::nullopt, ExportRange::AllShots), (V{"C", "A", "E", "B"}));
    // The current shot counts as selected without carrying the flag, so C joins E.
    EXPECT_EQ(ShotsForRender(project, std::string("C"), ExportRange::SelectedShots), (V{"C", "E"}));
    EXPECT_EQ(ShotsForRender(project, std::string("B"), ExportRange::Scene), (V{"E", "B"}));
    // Without a current shot there is no scene to take, and the list is empty. A range value
    // outside the enum gives an empty list too.
    EXPECT_EQ(ShotsForRender(project, std::nullopt, ExportRange::Scene), V{});
    EXPECT_EQ(ShotsForRender(project, std::string("A"), static_cast<ExportRange>(7)), V{});
}

TEST(ExportUtils, SizesRotationAndPushScopes) {
    using A = ImageAspectRatio;
    using Q = ExportQuality;
    EXPECT_EQ(GetExportSize(A::Default, Q::HD), glm::ivec2(1920, 1080));
    EXPECT_EQ(GetExportSize(A::Square, Q::UHD), glm::ivec2(2160, 2160));
    EXPECT_EQ(GetExportSize(A::Portrait, Q::UHD), glm::ivec2(2160, 3840));
    // 0 x 0 stands for "no fixed size": Native returns it, and so does an aspect ratio the
    // function does not know.
    EXPECT_EQ(GetExportSize(A::Default, Q::Native), glm::ivec2(0, 0));
    EXPECT_EQ(GetExportSize(static_cast<A>(3), Q::HD), glm::ivec2(0, 0));
    ProjectSettings s;
    s.displayColorPage.arType = A::Portrait;
    s.displayColorPage.rotate90 = false;
    EXPECT_FALSE(ShouldRotate90Clockwise(s));
    s.displayColorPage.rotate90 = true;
    EXPECT_TRUE(ShouldRotate90Clockwise(s));
    s.displayColorPage.arType = A::Square;
    // The flag alone is not enough: it is still set here, but only the portrait case rotates.
    EXPECT_FALSE(ShouldRotate90Clockwise(s));
    EXPECT_EQ(ExportTypeToSelectionType(eExportType::Selection), SelectionType::kSelectedShots);
    EXPECT_EQ(ExportTypeToSelectionType(eExportType::Timeline), SelectionType::kAllShots);
    // Each side goes down to the next even number, never up, so the result stays inside the
    // source.
    EXPECT_EQ(EvenSize({1921, 1079}), glm::ivec2(1920, 1078));
}

// The import/export system: notices for requests it cannot start, nothing
// else for payloads it does not know.
TEST(ImportExportSystem, RefusesRequestsItCannotStartWithANotice) {
    testing::AppHarness h;
    // Registration gives way to a system that already holds the target, so the next line puts the
    // real one in directly and the cast below proves that it replaced the fake.
    EXPECT_FALSE(App_ImportExport::Register(&h.context()));  // a fake holds the target
    h.context().registerSystem(std::make_unique<App_ImportExport>());
    AppSystem* system = h.context().getSystem(Target_ImportExport);
    ASSERT_NE(dynamic_cast<App_ImportExport*>(system), nullptr);
    // Drops messages from the set-up, so that the notices read later come only from the three
    // requests.
    h.system(Target_App).clear();

    uievent::ExportRenderMovies request;
    request.settings.path = testing::MakeTempDir("out");
    request.settings.selection = 3;
    SendToAppAsync({Target_ImportExport, request}, 0);
    uievent::PushMultipleShots fcp;
    fcp.pushTo = uievent::PushMultipleShots::kFinalCutPro;
    SendToAppAsync({Target_ImportExport, fcp}, 0);
    SendToAppAsync({Target_ImportExport, std::string("not a request")}, 0);
    // The requests are only queued until the bus is drained; the messages have to be read after
    // this.
    h.drainBus();

    std::vector<std::string> titles;
    for (const Message& m : h.system(Target_App).messages())
        if (const auto* box = std::any_cast<MessageBoxPars>(&m.payload)) titles.push_back(box->title);
    // The notices arrive in the order of the requests. The string payload adds none, so a third
    // title would be a failure.
    EXPECT_EQ(titles, (std::vector<std::string>{"No Shot Found", "Push Failed"}));
    // A refused export must not store its settings as the user's last choice.
    EXPECT_FALSE(h.context().getPreferences().exportRenderSettings.has_value());
}

}  // namespace
}  // namespace vxai
