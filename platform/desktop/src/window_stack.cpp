#include "window_stack.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace vyra::desktop {
namespace {

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// A window of the tree below one window of the top level.
struct Node {
    xcb_window_t window = XCB_NONE;
    int depth = 0;
    bool wmState = false;
    std::vector<size_t> children;  // topmost first
};

// The client of a frame is looked for down to this depth of trees (the windows one deeper are
// asked for their state only), as a window manager's frames nest their clients two or three deep.
constexpr int kDeepestTree = 3;

// WM_STATE as WmState reads it: at least the two 32-bit items of the property's own type; its
// state, which Xlib hands as a signed value, is not negative.
bool HasState(const xcb_get_property_reply_t *reply, xcb_atom_t wmState)
{
    // The items are read only as far as the answer's own length holds them.
    if (reply == nullptr || reply->type != wmState || reply->format != 32 || reply->value_len < 2u ||
        reply->length < 2u) {
        return false;
    }
    int32_t state = 0;
    std::memcpy(&state, xcb_get_property_value(reply), sizeof state);
    return state >= 0;
}

// The client window of the tree at `index`, found as ClientOf finds it: the window itself when
// it has a state, else the first client in its children from the topmost down; a window of the
// top level without one is its own client.
xcb_window_t ClientIn(const std::vector<Node> &nodes, size_t index)
{
    const Node &node = nodes[index];
    if (node.wmState) {
        return node.window;
    }
    if (node.depth > kDeepestTree) {
        return XCB_NONE;
    }
    for (size_t child : node.children) {
        const xcb_window_t found = ClientIn(nodes, child);
        if (found != XCB_NONE) {
            return found;
        }
    }
    return node.depth == 0 ? node.window : XCB_NONE;
}

// A tree's children, as many as the answer's own length holds.
int ChildrenIn(const xcb_query_tree_reply_t *tree)
{
    const int count = xcb_query_tree_children_length(tree);
    return count <= static_cast<int>(tree->length) ? count : static_cast<int>(tree->length);
}

// One depth of the trees: the state of every window of `level` and the children of those
// without one, all asked before the first answer is read. The next depth's windows go to `next`.
void AskLevel(xcb_connection_t *c, xcb_atom_t wmState, std::vector<Node> *nodes, const std::vector<size_t> &level,
              std::vector<size_t> *next)
{
    struct Asked {
        xcb_get_property_cookie_t state;
        xcb_query_tree_cookie_t tree;
        bool treeAsked;
    };
    std::vector<Asked> asked(level.size());
    for (size_t i = 0; i < level.size(); ++i) {
        const Node &node = (*nodes)[level[i]];
        asked[i].state = xcb_get_property(c, 0, node.window, wmState, wmState, 0, 1024);
        asked[i].treeAsked = node.depth <= kDeepestTree;
        if (asked[i].treeAsked) {
            asked[i].tree = xcb_query_tree(c, node.window);
        }
    }
    next->clear();
    for (size_t i = 0; i < level.size(); ++i) {
        const size_t index = level[i];
        const Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(c, asked[i].state, nullptr));
        (*nodes)[index].wmState = HasState(state.get(), wmState);
        if (!asked[i].treeAsked) {
            continue;
        }
        const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, asked[i].tree, nullptr));
        // A window with a state is a client: what lies inside it is not looked at.
        if (tree == nullptr || (*nodes)[index].wmState) {
            continue;
        }
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        const int count = ChildrenIn(tree.get());
        // The tree lists bottom to top.
        for (int k = count; k > 0; --k) {
            Node child;
            child.window = children[k - 1];
            child.depth = (*nodes)[index].depth + 1;
            nodes->push_back(std::move(child));
            (*nodes)[index].children.push_back(nodes->size() - 1u);
            next->push_back(nodes->size() - 1u);
        }
    }
}

}  // namespace

bool ReadWindowStack(Display *display, std::vector<StackWindow> *stack)
{
    stack->clear();
    xcb_connection_t *c = XGetXCBConnection(display);
    // Named once per connection by Xlib, which keeps the atom.
    const auto wmState = static_cast<xcb_atom_t>(XInternAtom(display, "WM_STATE", False));
    const auto root = static_cast<xcb_window_t>(DefaultRootWindow(display));
    std::vector<Node> nodes;
    std::vector<size_t> level;
    {
        const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        if (tree != nullptr) {
            const xcb_window_t *children = xcb_query_tree_children(tree.get());
            for (int k = ChildrenIn(tree.get()); k > 0; --k) {
                Node frame;
                frame.window = children[k - 1];
                nodes.push_back(std::move(frame));
                level.push_back(nodes.size() - 1u);
            }
        }
    }
    const size_t frames = nodes.size();
    std::vector<size_t> next;
    while (!level.empty()) {
        AskLevel(c, wmState, &nodes, level, &next);
        level.swap(next);
    }
    // Every client's attributes, size and place at once.
    struct Asked {
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t place;
    };
    std::vector<Asked> asked(frames);
    for (size_t i = 0; i < frames; ++i) {
        asked[i].window = ClientIn(nodes, i);
        asked[i].attributes = xcb_get_window_attributes(c, asked[i].window);
        asked[i].geometry = xcb_get_geometry(c, asked[i].window);
        asked[i].place = xcb_translate_coordinates(c, asked[i].window, root, 0, 0);
    }
    for (const Asked &a : asked) {
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, a.attributes, nullptr));
        const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, a.geometry, nullptr));
        const Reply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(c, a.place, nullptr));
        if (attributes == nullptr || geometry == nullptr) {
            continue;  // gone since the tree was read
        }
        StackWindow w;
        w.window = a.window;
        w.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        w.placed = place != nullptr && place->same_screen != 0;
        if (w.placed) {
            w.rect = Rect{place->dst_x, place->dst_y, geometry->width, geometry->height};
        }
        stack->push_back(w);
    }
    if (xcb_connection_has_error(c) != 0) {
        // Xlib learns of the lost connection on its next wait, and its handler marks it lost.
        XSync(display, False);
        stack->clear();
        return false;
    }
    return true;
}

}  // namespace vyra::desktop
