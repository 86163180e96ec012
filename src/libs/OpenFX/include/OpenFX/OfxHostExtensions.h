#ifndef VXAI_OPENFX_OFXHOSTEXTENSIONS_H
#define VXAI_OPENFX_OFXHOSTEXTENSIONS_H
/*
 * Host extensions beyond the OpenFX standard that the effect declares or
 * reads: FilmLight's thumbnail renders, GPU memory requirement, clip colour
 * spaces and main-thread button actions.
 *
 * UNVERIFIED: the vendors' property names are not published with the
 * standard, so every name here is our own placeholder. A host that does not
 * know a name ignores it (the standard lets a plug-in set properties a host
 * does not read only through hosts that create them; our support layer sets
 * them where the host accepts them and carries on where it refuses). Our
 * test host knows these names and reports them in its descriptor dump.
 */

/* Descriptor, int 0/1: the instance can answer how much GPU memory a render needs. */
#define kVxaiOfxPropCanReportVramRequirement "VxaiUnverifiedFilmLightCanReportVramRequirement"
/* Instance action: the host asks how much GPU memory a render needs; the
 * in-arguments carry the time and render scale of the standard's render
 * actions, the out-argument below takes the answer. */
#define kVxaiOfxActionGetVramRequirement "VxaiUnverifiedFilmLightActionGetVramRequirement"
/* Out-argument of that action, double, dimension 2: the bytes a render needs
 * and the bytes it needs besides (passed through as the plug-in answers them). */
#define kVxaiOfxPropVramRequirement "VxaiUnverifiedFilmLightVramRequirement"
/* Render arguments, int 0/1: the render is a small thumbnail for the host's browser. */
#define kVxaiOfxPropThumbnailRender "VxaiUnverifiedFilmLightThumbnailRender"
/* Clip descriptor, string: a colour space the clip accepts ("aces/linear"). */
#define kVxaiOfxClipPropCompatibleColourspaces "VxaiUnverifiedFilmLightCompatibleColourspaces"
/* Push-button descriptor, int 0/1: the host runs the button's change action on its main thread. */
#define kVxaiOfxParamPropActionOnMainThread "VxaiUnverifiedFilmLightActionOnMainThread"

#endif /* VXAI_OPENFX_OFXHOSTEXTENSIONS_H */
