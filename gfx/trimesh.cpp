// Fixed triangle mesh: appends and the one-time finishing pass.
#include "gfx/trimesh.h"

#include <cstdio>
#include <cstdlib>

TriMesh tri_mesh = {};

namespace {

[[noreturn]] void die(const char *msg)
{
    std::fputs(msg, stderr);
    std::exit(1);
}

} // namespace

void trimesh_reset()
{
    tri_mesh.vertex_count = 0;
    tri_mesh.face_count = 0;
    tri_mesh.line_count = 0;
}

int32_t trimesh_add_vertex(const Vec3 &position, double s, double t)
{
    const int32_t i = tri_mesh.vertex_count;
    // Testing i + 1 rather than i means the count stops at TRIMESH_MAX_VERTICES - 1. Appending
    // past that prints "maxvertex" and exits with status 1.
    if (i + 1 >= TRIMESH_MAX_VERTICES) die("maxvertex\n");
    TriMeshVertex &v = tri_mesh.vertices[i];
    v.position = position;
    v.normal = {0.0, 0.0, 0.0};
    // The face list stays empty here. Only trimesh_finish fills it.
    v.face_count = 0;
    v.s = s;
    v.t = t;
    tri_mesh.vertex_count = i + 1;
    return i;
}

int32_t trimesh_add_face(int32_t a, int32_t b, int32_t c, int32_t flag)
{
    const int32_t i = tri_mesh.face_count;
    if (i + 1 >= TRIMESH_MAX_FACES) die("maxface\n");
    TriMeshFace &f = tri_mesh.faces[i];
    f.corners[0] = a;
    f.corners[1] = b;
    f.corners[2] = c;
    // The face normal stays zero until trimesh_finish computes it.
    f.normal = {0.0, 0.0, 0.0};
    f.flag = flag;
    tri_mesh.face_count = i + 1;
    return i;
}

int32_t trimesh_add_line(int32_t a, int32_t b)
{
    const int32_t i = tri_mesh.line_count;
    // Lines have their own table and limit, but their message reads "maxedge".
    if (i + 1 >= TRIMESH_MAX_LINES) die("maxedge\n");
    tri_mesh.lines[i].v[0] = a;
    tri_mesh.lines[i].v[1] = b;
    tri_mesh.line_count = i + 1;
    return i;
}

void trimesh_finish()
{
    TriMesh &m = tri_mesh;
    // Clearing the normals and face lists first means a second call rebuilds them instead of
    // appending duplicate faces.
    for (int32_t v = 0; v < m.vertex_count; ++v) {
        m.vertices[v].normal = {0.0, 0.0, 0.0};
        m.vertices[v].face_count = 0;
    }
    for (int32_t f = 0; f < m.face_count; ++f) {
        TriMeshFace &face = m.faces[f];
        const Vec3 &p0 = m.vertices[face.corners[0]].position;
        const Vec3 &p1 = m.vertices[face.corners[1]].position;
        const Vec3 &p2 = m.vertices[face.corners[2]].position;
        // The cross product is not normalized, so its length is twice the triangle's area. In the
        // vertex sum below, larger faces therefore weigh more.
        vec_cross(&face.normal, {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z});
        for (int k = 0; k < 3; ++k) {
            TriMeshVertex &v = m.vertices[face.corners[k]];
            // A vertex shared by too many faces ends the program with "maxfpv".
            if (v.face_count >= TRIMESH_MAX_FACES_PER_VERTEX) die("maxfpv\n");
            v.faces[v.face_count++] = f;
        }
    }
    // A vertex with no faces (one that only carries lines), or whose faces have
    // no area, keeps a zero normal instead of a division by zero.
    for (int32_t i = 0; i < m.vertex_count; ++i) {
        TriMeshVertex &v = m.vertices[i];
        // Only the faces gathered above contribute, so a corner listed twice in one face adds that
        // face's normal twice.
        for (int k = 0; k < v.face_count; ++k) {
            const Vec3 &n = m.faces[v.faces[k]].normal;
            v.normal.x += n.x;
            v.normal.y += n.y;
            v.normal.z += n.z;
        }
        if (v.normal.x != 0.0 || v.normal.y != 0.0 || v.normal.z != 0.0) vec_normalize(&v.normal);
    }
}
