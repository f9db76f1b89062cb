#pragma once

// The few controls the windows are built from that Qt has no exact match for,
// and the rules they share, all at once for the windows that use most of them.
#include "Bevel.h"
#include "Button.h"
#include "Focus.h"
#include "Label.h"
#include "Modal.h"
#include "Palette.h"
#include "Shape.h"
#include "StringGrid.h"
#include "TypedBytes.h"
#include "Window.h"
