// A small effect for the host's tests: multiplies RGB by "gain" (identity at
// 1), offers one parameter of every kind the support layer describes, and
// sets values itself so that the host's feedback paths can be seen.

#include "OpenFX/OfxSupport.h"

#include <CL/cl.h>

#include <memory>
#include <string>

namespace {

// Looks up its clips and parameters once, at construction, and reads their values afresh in each
// action. The pixel work is done by a Gain object made for each render, so concurrent renders
// share no pixel state.
class ToyEffect final : public OFX::ImageEffect {
public:
    // The base class is built first and obtains the parameter set that these fetches need. The
    // names must match those in describeInContext, or the constructor throws and no instance is
    // created.
    explicit ToyEffect(OfxImageEffectHandle handle)
        : ImageEffect(handle),
          _source(fetchClip(kOfxImageEffectSimpleSourceClipName)),
          _output(fetchClip(kOfxImageEffectOutputClipName)),
          _gain(fetchDoubleParam("gain")),
          _writeInRender(fetchBooleanParam("writeInRender")),
          _note(fetchStringParam("note")) {}

    void render(const OFX::RenderArguments& args) override {
        // fetchImage hands over ownership, so the unique_ptrs return both images to the host on
        // every way out, including the throws below.
        std::unique_ptr<OFX::Image> dst(_output->fetchImage(args.time));
        std::unique_ptr<OFX::Image> src(_source->fetchImage(args.time));
        if (!dst || !src) OFX::throwSuiteStatusException(kOfxStatFailed);
        // Gain writes four floats to each output pixel, so a destination of another depth or
        // layout has to be refused before any row is touched.
        if (dst->getPixelDepth() != OFX::eBitDepthFloat || dst->getPixelComponents() != OFX::ePixelComponentRGBA)
            OFX::throwSuiteStatusException(kOfxStatErrImageFormat);
        // The gain is read once, at the frame's own time, so an animated value stays the same over
        // the whole image.
        Gain processor(*this, *src, static_cast<float>(_gain->getValueAtTime(args.time)));
        processor.setDstImg(dst.get());
        processor.setRenderWindow(args.renderWindow);
        processor.setGPURenderArgs(args);
        processor.process();
        // Comes after process(), so an exception during processing skips the write.
        if (_writeInRender->getValueAtTime(args.time)) _note->setValue("written in render");
    }

    // The clip and time are set only when the answer is true. The comparison is exact: 1.0 passes
    // the source through, while 1.0001 is rendered.
    bool isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& clip, double& time) override {
        if (_gain->getValueAtTime(args.time) != 1.0) return false;
        clip = _source;
        time = args.time;
        return true;
    }

    void changedParam(const OFX::InstanceChangedArgs& args, const std::string& name) override {
        if (name == "reset") {
            // Changes another parameter from within the action; when the host reports that change
            // back as a plug-in edit, the last branch below notes it.
            _gain->setValue(1.0);
        } else if (name == "fetchMissing") {
            fetchDoubleParam("noSuchParam");  // throws: the host answers kOfxStatErrUnknown
        } else if (name == "setMisspeltProperty") {
            // A name the standard does not define (it has no "Supports" here): refused.
            getPropertySet().propSetInt("OfxImageEffectPropSupportsMultipleClipDepths", 1);
        } else if (name == "askSuites") {
            // The two versions are tested separately, so a host with only version 1 leaves "v1 -"
            // in the note and one with both leaves "v1 v2".
            _note->setValue(std::string(OFX::hostOffersSuite(kOfxPropertySuite, 1) ? "v1" : "-") +
                            (OFX::hostOffersSuite(kOfxPropertySuite, 2) ? " v2" : " -"));
        } else if (name == "gain" && args.reason == OFX::eChangeUserEdit) {
            // The limit itself is not bright: 2.0 gives "normal" and 2.5 gives "bright".
            _note->setValue(_gain->getValueAtTime(args.time) > 2.0 ? "bright" : "normal");
        } else if (name == "gain" && args.reason == OFX::eChangePluginEdit) {
            _note->setValue("reset by plug-in");
        }
    }

private:
    // Keeps a reference to the source image, which therefore must outlive process(); in render()
    // the owning pointer is declared before the processor and so is destroyed after it.
    class Gain final : public OFX::ImageProcessor {
    public:
        Gain(OFX::ImageEffect& effect, const OFX::Image& src, float gain) : ImageProcessor(effect), _src(src), _gain(gain) {}
        // May run on several threads at once. Each call writes only the rows of its own window and
        // just reads the source, so the loop needs no lock.
        void multiThreadProcessImages(OfxRectI window) override {
            for (int y = window.y1; y < window.y2; ++y) {
                for (int x = window.x1; x < window.x2; ++x) {
                    auto* out = static_cast<float*>(_dstImg->getPixelAddress(x, y));
                    const auto* in = static_cast<const float*>(_src.getPixelAddress(x, y));
                    if (!out) continue;
                    // Alpha is copied unscaled: with a gain of 2, (0.25, 0.5, 0.1, 1) becomes
                    // (0.5, 1, 0.2, 1). Where the source has no pixel, the output is transparent
                    // black.
                    for (int c = 0; c < 4; ++c) out[c] = in ? (c < 3 ? in[c] * _gain : in[c]) : 0.0f;
                }
            }
        }

        // The images' data are OpenCL buffers of RGBA floats on the host's queue.
        void processImagesOpenCL() override {
            // One work item handles one float, not one pixel. The remainder by 4 picks the
            // channel, so item 7 is the second pixel's alpha and is copied without the gain.
            static const char* kSource =
                "__kernel void gain(__global const float* src, __global float* dst, float g, int n) {\n"
                "  int i = get_global_id(0);\n"
                "  if (i < n) dst[i] = (i % 4) < 3 ? src[i] * g : src[i];\n"
                "}\n";
            auto queue = static_cast<cl_command_queue>(_pOpenCLCmdQ);
            cl_context context = nullptr;
            // The program has to be built in the context of the host's queue, as the images'
            // buffers and the kernel must share one. The query does not retain the context, so it
            // is not released below.
            if (!queue || clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof context, &context, nullptr) != CL_SUCCESS)
                OFX::throwSuiteStatusException(kOfxStatFailed);
            cl_int status = CL_SUCCESS;
            cl_program program = clCreateProgramWithSource(context, 1, &kSource, nullptr, &status);
            if (status != CL_SUCCESS) OFX::throwSuiteStatusException(kOfxStatFailed);
            // Stays null if the build fails, so that case runs through the same clean-up as the
            // others.
            cl_kernel kernel = nullptr;
            if (clBuildProgram(program, 0, nullptr, nullptr, nullptr, nullptr) == CL_SUCCESS)
                kernel = clCreateKernel(program, "gain", &status);
            bool ok = kernel != nullptr && status == CL_SUCCESS;
            if (ok) {
                const OfxRectI b = _dstImg->getBounds();
                // Counts floats over the whole destination, so 1920 by 1080 gives 8294400. One
                // flat index serves both buffers, which requires the same bounds and rows without
                // padding. The render window is not consulted, in keeping with describe() turning
                // tiles off.
                const cl_int n = (b.x2 - b.x1) * (b.y2 - b.y1) * 4;
                cl_mem src = static_cast<cl_mem>(_src.getPixelData());
                cl_mem dst = static_cast<cl_mem>(_dstImg->getPixelData());
                const size_t global = static_cast<size_t>(n);
                // The chain stops at the first failure. clFinish waits for the kernel, so the
                // output is complete before render() gives the images back.
                ok = clSetKernelArg(kernel, 0, sizeof src, &src) == CL_SUCCESS &&
                     clSetKernelArg(kernel, 1, sizeof dst, &dst) == CL_SUCCESS &&
                     clSetKernelArg(kernel, 2, sizeof _gain, &_gain) == CL_SUCCESS &&
                     clSetKernelArg(kernel, 3, sizeof n, &n) == CL_SUCCESS &&
                     clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr) ==
                         CL_SUCCESS &&
                     clFinish(queue) == CL_SUCCESS;
            }
            // Both releases come before the throw, so a failed run does not leave the kernel or
            // program behind.
            if (kernel) clReleaseKernel(kernel);
            clReleaseProgram(program);
            if (!ok) OFX::throwSuiteStatusException(kOfxStatFailed);
        }

    private:
        const OFX::Image& _src;
        float _gain;
    };

    // These pointers belong to the base class's caches and must not be deleted here.
    OFX::Clip* _source;
    OFX::Clip* _output;
    OFX::DoubleParam* _gain;
    OFX::BooleanParam* _writeInRender;
    OFX::StringParam* _note;
};

class ToyFactory final : public OFX::PluginFactoryHelper<ToyFactory> {
public:
    ToyFactory() : PluginFactoryHelper("org.vxai.test.toy", 1, 4) {}
    void describe(OFX::ImageEffectDescriptor& desc) override {
        desc.setLabels("Toy Gain", "Toy", "Toy Gain Effect");
        desc.setPluginGrouping("Tests");
        desc.addSupportedContext(OFX::eContextFilter);
        // Float is the only depth declared, matching the check in render().
        desc.addSupportedBitDepth(OFX::eBitDepthFloat);
        desc.setRenderThreadSafety(OFX::eRenderFullySafe);
        // The OpenCL path works on whole images, so tiles must stay off unless it learns to
        // respect the render window.
        desc.setSupportsTiles(false);
        desc.setSupportsOpenCLRender(true);
    }
    // The constructor fetches "gain", "writeInRender" and "note" by these names, so renaming one
    // here means renaming it there; changedParam compares the button names in the same way. The
    // context is ignored, as only the filter context is declared.
    void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) override {
        OFX::ClipDescriptor* src = desc.defineClip(kOfxImageEffectSimpleSourceClipName);
        src->addSupportedComponent(OFX::ePixelComponentRGBA);
        OFX::ClipDescriptor* dst = desc.defineClip(kOfxImageEffectOutputClipName);
        dst->addSupportedComponent(OFX::ePixelComponentRGBA);
        OFX::GroupParamDescriptor* group = desc.defineGroupParam("controls");
        group->setLabel("Controls");
        group->setOpen(true);
        OFX::DoubleParamDescriptor* gain = desc.defineDoubleParam("gain");
        gain->setLabel("Gain");
        // The default equals the value isIdentity tests for, so a new instance passes its source
        // through until the gain is changed.
        gain->setDefault(1.0);
        gain->setRange(0.0, 4.0);
        gain->setDisplayRange(0.0, 4.0);
        gain->setParent(*group);
        OFX::BooleanParamDescriptor* write = desc.defineBooleanParam("writeInRender");
        write->setLabel("Write in render");
        OFX::ChoiceParamDescriptor* mode = desc.defineChoiceParam("mode");
        mode->setLabel("Mode");
        // An option's position is its value, so "First" is 0 and "Second" is 1; reordering them
        // would change what a stored value means.
        mode->appendOption("First");
        mode->appendOption("Second");
        OFX::StringParamDescriptor* note = desc.defineStringParam("note");
        note->setLabel("Note");
        note->setDefault("");
        OFX::PushButtonParamDescriptor* reset = desc.definePushButtonParam("reset");
        reset->setLabel("Reset");
        desc.definePushButtonParam("fetchMissing");
        desc.definePushButtonParam("setMisspeltProperty");
        desc.definePushButtonParam("askSuites");
    }
    OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) override {
        return new ToyEffect(handle);
    }
};

}  // namespace

void OFX::Plugin::getPluginIDs(std::vector<OFX::PluginFactory*>& ids) {
    // Built on the first call and kept until the module goes away, so the pointer placed in the
    // list stays valid.
    static ToyFactory factory;
    ids.push_back(&factory);
}
