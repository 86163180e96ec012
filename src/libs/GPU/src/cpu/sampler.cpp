/*
 * Builds samplers for the CPU backend as plain descriptions in host memory; the context is not
 * used. Creation passes the address modes and filters through a range check, stores them in a
 * shared host object and gives that to an Impl which the Sampler alone owns.
 */
#include "GPU/Sampler.h"

#include "Impls.h"
#include "Util/Assert.h"

namespace vxai::gpu {

namespace {

// The switch has no default, so compilers that warn about unhandled enumerators point here when a
// mode is added. A value outside the enumerators, from a cast for example, ends in
// VXAI_UNREACHABLE.
Sampler::AddressMode CheckedAddressMode(Sampler::AddressMode mode) {
    switch (mode) {
        case Sampler::AddressMode::Repeat:
        case Sampler::AddressMode::MirrorRepeat:
        case Sampler::AddressMode::ClampToEdge: return mode;
    }
    VXAI_UNREACHABLE();
}

Sampler::Filter CheckedFilter(Sampler::Filter filter) {
    switch (filter) {
        case Sampler::Filter::Nearest:
        case Sampler::Filter::Linear: return filter;
    }
    VXAI_UNREACHABLE();
}

}  // namespace

std::optional<Sampler> Sampler::create(Context&, bool normalizedCoordinates, Filter minFilter, Filter magFilter,
                                       AddressMode addressModeR, AddressMode addressModeS,
                                       AddressMode addressModeT) {
    auto sampler = std::make_shared<cpu::HostSampler>();
    Description& d = sampler->description;
    d.normalizedCoordinates = normalizedCoordinates;
    d.addressModeR = CheckedAddressMode(addressModeR);
    d.addressModeS = CheckedAddressMode(addressModeS);
    d.addressModeT = CheckedAddressMode(addressModeT);
    d.minFilter = CheckedFilter(minFilter);
    d.magFilter = CheckedFilter(magFilter);
    auto impl = std::make_unique<Impl>();
    impl->nativeSampler = std::move(sampler);
    return Sampler(std::move(impl));
}

Sampler::Sampler(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) { VXAI_ASSERT(_impl.get()); }
Sampler::Sampler(Sampler&& other) noexcept = default;
Sampler& Sampler::operator=(Sampler&& other) noexcept = default;
Sampler::~Sampler() = default;

// The reference points into the host sampler, so it must not outlive it. A moved-from Sampler has
// a null _impl and may only be assigned to or destroyed.
const Sampler::Description& Sampler::description() const { return _impl->nativeSampler->description; }
Sampler::Impl& Sampler::impl() const { return *_impl; }

}  // namespace vxai::gpu
