// The typed client over the bridge: api.Object.Method(...args) for every bound method, with the
// argument tuple and result type of the generated description (generated.ts, from the C++
// binding). Results are normalised here, once, from the generated result types: a null list reads
// as an empty list, missing plain values read as their zero value, and nodes and node
// definitions get their gaps filled.
import type { Bridge } from './bridge';
import {
  methodResults,
  recordFields,
  type Events,
  type JsonObject,
  type Methods,
  type Node,
  type NodeDefinition,
} from './generated';

export type { Events, JsonObject, Methods } from './generated';

// A block of a content tree as the page uses it: every gap of the wire form filled.
export interface NormalNode {
  id: string;
  type: string;
  parentId: string | null;
  contextId: string;
  contextType: string;
  content: JsonObject;
  position: number;
  actorId: string | null;
  createdAt: string;
  updatedAt: string;
  children: NormalNode[];
}

// A block type of the registry; empty contextTypes means a root block in any context.
export interface NormalDefinition {
  type: string;
  label: string;
  icon: string;
  contextTypes: string[];
  allowedChildren: string[];
  defaultContent: JsonObject;
}

// The page-side form of a wire type.
export type Normal<T> = T extends Node
  ? NormalNode
  : T extends NodeDefinition
    ? NormalDefinition
    : T extends readonly (infer E)[]
      ? Normal<E>[]
      : T extends object
        ? { [K in keyof T]: Normal<T[K]> }
        : T;

// What a call resolves with: nothing for methods that return only an error, a list for a list
// result that may arrive as null.
export type Resolved<R> = [R] extends [null]
  ? void
  : null extends R
    ? NonNullable<R> extends readonly unknown[]
      ? Normal<NonNullable<R>>
      : Normal<R>
    : Normal<R>;

type ObjectName = keyof Methods;
type Method<O extends ObjectName, M extends keyof Methods[O]> = Methods[O][M] extends {
  args: infer A extends unknown[];
  result: infer R;
}
  ? (...args: A) => Promise<Resolved<R>>
  : never;

export type Api = { [O in ObjectName]: { [M in keyof Methods[O]]: Method<O, M> } };

export type EventName = keyof Events;

export interface ApiClient extends Api {
  // Subscribes to a back-end event; returns the unsubscribe function.
  on<E extends EventName>(event: E, handler: (payload: Events[E]) => void): () => void;
  // The transport underneath, for what is not a bound call (reloading the page).
  readonly bridge: Bridge;
}

function isObject(value: unknown): value is JsonObject {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function asText(value: unknown): string {
  return typeof value === 'string' ? value : value == null ? '' : String(value);
}

function optionalText(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

function asList(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

export function normalizeNode(raw: unknown): NormalNode {
  const n = isObject(raw) ? raw : {};
  return {
    id: asText(n.id),
    type: asText(n.type),
    parentId: optionalText(n.parentId),
    contextId: asText(n.contextId),
    contextType: asText(n.contextType),
    content: isObject(n.content) ? n.content : {},
    position: typeof n.position === 'number' ? n.position : 0,
    actorId: optionalText(n.actorId),
    createdAt: asText(n.createdAt),
    updatedAt: asText(n.updatedAt),
    children: asList(n.children).map(normalizeNode),
  };
}

export function normalizeDefinition(raw: unknown): NormalDefinition {
  const d = isObject(raw) ? raw : {};
  return {
    type: asText(d.type),
    label: asText(d.label),
    icon: asText(d.icon),
    contextTypes: asList(d.contextTypes).map(asText),
    allowedChildren: asList(d.allowedChildren).map(asText),
    defaultContent: isObject(d.defaultContent) ? d.defaultContent : {},
  };
}

const NULLABLE = ' | null';

type Normalizer = (value: unknown) => unknown;

// Type texts compiled once into functions: a list answer of ten thousand records would otherwise
// parse its type text again for every record and field.
const compiled = new Map<string, Normalizer>();

function compileType(type: string): Normalizer {
  let found = compiled.get(type);
  if (!found) {
    found = buildNormalizer(type);
    compiled.set(type, found);
  }
  return found;
}

function buildNormalizer(type: string): Normalizer {
  let base = type.trim();
  const nullable = base.endsWith(NULLABLE);
  if (nullable) base = base.slice(0, -NULLABLE.length).trim();
  if (base === 'null') return () => undefined;
  if (base.endsWith('[]')) {
    const element = base.slice(0, -2).replace(/^\((.*)\)$/, '$1');
    let each: Normalizer | undefined;
    return (value) => {
      each ??= compileType(element);
      return asList(value).map((item) => each!(item));
    };
  }
  if (base === 'Node') return normalizeNode;
  if (base === 'NodeDefinition') return normalizeDefinition;
  const fields = recordFields[base];
  // Compiled at first use: a record type may name itself among its fields.
  let fieldList: [string, Normalizer][] | undefined;
  return (value) => {
    if (value === null || value === undefined) {
      if (nullable) return null;
      if (base === 'boolean') return false;
      if (base === 'number') return 0;
      if (base === 'string') return '';
      return value;
    }
    if (fields && isObject(value)) {
      fieldList ??= Object.entries(fields).map(([key, fieldType]) => [key, compileType(fieldType)]);
      const out: JsonObject = { ...value };
      for (const [key, normalize] of fieldList) {
        if (key in out) out[key] = normalize(out[key]);
      }
      return out;
    }
    return value;
  };
}

// Brings a value into the page-side form of its wire type, given as TypeScript text
// ("Project[] | null", "Reminder", "boolean").
export function normalizeValue(type: string, value: unknown): unknown {
  return compileType(type)(value);
}

// Builds the client from the generated method table; every method passes its arguments in order.
export function createApi(bridge: Bridge): ApiClient {
  const objects: Record<string, Record<string, (...args: unknown[]) => Promise<unknown>>> = {};
  for (const [object, methods] of Object.entries(methodResults)) {
    const bound: Record<string, (...args: unknown[]) => Promise<unknown>> = {};
    for (const [method, resultType] of Object.entries(methods)) {
      bound[method] = async (...args: unknown[]) =>
        normalizeValue(resultType, await bridge.call(object, method, args));
    }
    objects[object] = bound;
  }
  const on: ApiClient['on'] = (event, handler) =>
    bridge.on(event, (payload) => handler(payload as Events[typeof event]));
  // The table above has exactly the objects and methods of Methods, built from the same source.
  return { ...(objects as unknown as Api), on, bridge };
}
