#pragma once

// Links the embedded resources (views, sheets, images, sounds, configuration) into the
// program; call once before the first resource is opened.
void initBlotterResources();
